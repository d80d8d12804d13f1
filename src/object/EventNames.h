// Readable names of events, for error messages. Get_Event_Name writes into
// one shared buffer and KeyToStr into another: each call overwrites the
// previous result.
#pragma once

const char* Get_Event_Name(int type, int subtype);
const char* KeyToStr(int key);
const char* MouseToStr(int subtype);
const char* OtherToStr(int subtype);
