// Reads skeleton data from the skeleton tools' JSON export (3.8 to 4.1
// layouts). Missing numbers take the format's defaults and unknown fields
// are ignored; a file whose references do not resolve (bones, slots, skins,
// regions, events, mesh indices) or whose vertex weights do not sum to 1 is
// refused: the result is null and the reader's error says why.
#pragma once

#include <string>

#include "sprite/skeleton/SkeletonTypes.h"

struct spSkeletonJson {
    spAttachmentLoader* attachmentLoader = nullptr;
    bool ownsLoader = false;
    float scale = 1;
    std::string error;
};

spSkeletonJson* spSkeletonJson_create(spAtlas* atlas);
spSkeletonJson* spSkeletonJson_createWithLoader(spAttachmentLoader* loader);
void spSkeletonJson_dispose(spSkeletonJson* self);
// text need not end in a zero byte: length bytes are read.
spSkeletonData* spSkeletonJson_readSkeletonDataWithLength(spSkeletonJson* self, const char* text, int length);
spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* self, const char* text);
