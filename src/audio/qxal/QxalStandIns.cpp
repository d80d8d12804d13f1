// Stand-ins until the queue and capture modules land: no queue has buffers
// to give back and nothing captures.
#include "audio/qxal/AudioCapture.h"
#include "audio/qxal/QxalModules.h"

namespace qxal {

void Audio_CloseCaptureDevices() { Audio_CloseAllInputs(); }

}  // namespace qxal
