// The zip script functions, registered by the file registrar.
#pragma once

// Declaring the two types is enough here, as the handlers take them only by pointer or reference;
// a source file that looks inside an RValue includes its header itself.
class CInstance;
struct RValue;

void F_ZipUnzip(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ZipUnzipAsync(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ZipCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ZipAddFile(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ZipSave(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
