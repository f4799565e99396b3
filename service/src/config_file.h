// The service's configuration file: command-line options, one a line, read before the command
// line so that the command line wins.
//
//   # a comment
//   listen 127.0.0.1:8787
//   trust-proxy
//   limit otp-ip-per-day=50
//
// A line is an option name without its leading "--", then (after spaces) its value, taken as it
// stands to the end of the line.
#pragma once
#include <string>
#include <vector>

namespace kestrin {

// The arguments to run with, given the command line's: the options of the file named by
// --config FILE (else of defaultPath, when that file exists) before the command line's, leaving out
// every setting the command line gives itself (a NAME=VALUE option such as --limit counts per
// NAME). Admin commands take only the file's database. Throws std::invalid_argument naming the
// file and line of a fault.
std::vector<std::string> withConfigFile(std::vector<std::string> args, const std::string &defaultPath);

}  // namespace kestrin
