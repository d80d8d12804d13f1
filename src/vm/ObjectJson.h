// Script structs as JSON objects (json-c): own properties first, then each
// prototype's, so own properties hide inherited ones; methods and the
// statics marker are left out.
#pragma once

struct json_object;
class QXObjectBase;

// A new JSON object the caller owns (json_object_put).
json_object* EncodeObject(QXObjectBase* object);
