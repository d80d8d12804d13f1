// The handlers that read and write a tilemap's cells, by cell position or
// under a point, and clear it; registered among the other tilemap
// functions in the order the built-in table keeps.
#pragma once

struct RValue;
class CInstance;

void F_TilemapSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TilemapSetAtPixel(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TilemapGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TilemapGetAtPixel(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TilemapGetCellXAtPixel(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TilemapGetCellYAtPixel(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_TilemapClear(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
