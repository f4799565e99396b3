// What the service keeps in the database, one header per concern; routes reach tables only
// through these.
#pragma once
#include "store_codes.h"
#include "store_documents.h"
#include "store_feedback.h"
#include "store_identities.h"
#include "store_quotas.h"
#include "store_uploads.h"
