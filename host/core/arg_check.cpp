/*
 * Compares a call's JSON arguments with a list of specs, in spec order, and stops at the first
 * mismatch, naming that parameter in the error text. Members that no spec names are not looked at,
 * so extra ones pass.
 */
#include "arg_check.h"

namespace kestrin {
namespace {

bool has_type(const Json& v, ArgType t) {
  switch (t) {
    case ArgType::Text: return v.is_string();
    case ArgType::Number: return v.is_number();
    case ArgType::Boolean: return v.is_boolean();
    case ArgType::Object: return v.is_object();
    case ArgType::Array: return v.is_array();
    case ArgType::Any: return true;
  }
  return false;
}

const char* type_name(ArgType t) {
  switch (t) {
    case ArgType::Text: return "文本";
    case ArgType::Number: return "数字";
    case ArgType::Boolean: return "布尔值";
    case ArgType::Object: return "对象";
    case ArgType::Array: return "数组";
    case ArgType::Any: return "任意值";
  }
  return "?";
}

}  // namespace

Result<> check_args(const Json& args, std::span<const ArgSpec> specs) {
  if (!args.is_null() && !args.is_object()) return fail("参数错误：参数必须是一个对象");
  for (const auto& spec : specs) {
    // A member holding JSON null counts as missing: {"a":null} passes when a is optional and fails
    // when it is required. The is_object test must come first, since args itself may still be null
    // here.
    bool present = args.is_object() && args.contains(spec.name) && !args[spec.name].is_null();
    if (!present) {
      if (spec.optional) continue;
      return fail(std::string("参数错误：缺少参数 ") + spec.name);
    }
    const Json& value = args[spec.name];
    if (!has_type(value, spec.type))
      return fail(std::string("参数错误：参数 ") + spec.name + " 应为" + type_name(spec.type));
    // Names, paths and addresses reach C interfaces, which would silently cut them at a NUL.
    if (spec.type == ArgType::Text && value.get_ref<const std::string&>().find('\0') != std::string::npos)
      return fail(std::string("参数错误：参数 ") + spec.name + " 含有空字符");
  }
  return Done{};
}

}  // namespace kestrin
