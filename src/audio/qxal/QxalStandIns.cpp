// Stand-ins until the queue and capture modules land: no queue has buffers
// to give back and nothing captures.
#include "audio/qxal/QxalModules.h"

namespace qxal {

void Audio_Unqueue_Processed_Buffers(CNoise*, int32_t, bool) {}
void Audio_CloseCaptureDevices() {}

}  // namespace qxal
