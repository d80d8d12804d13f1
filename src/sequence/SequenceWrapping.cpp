#include "sequence/SequenceWrapping.h"

#include <cmath>

#include "sequence/KeyframeStore.h"
#include "sequence/SequenceObject.h"
#include "sprite/Sprite.h"

namespace {

// Whether a folded head lies on a forward pass: an even number of whole
// lengths travelled. Counted in double so that a huge head or a length of
// 0 cannot overflow an integer; a count that is not finite reads as even.
bool SeqWrapPassIsForward(float distance, float length)
{
    const double passes = std::trunc(double(distance) / double(length));
    if (!std::isfinite(passes)) return true;
    return std::fmod(passes, 2.0) == 0.0;
}

// Ping-pong: distance (not negative) folded back and forth over [0, length];
// the direction of the pass it lands on, when asked for.
float SeqWrapFold(float distance, float length, float* direction)
{
    const float r = fwrap(distance, length);
    const bool forward = SeqWrapPassIsForward(distance, length);
    if (direction) *direction = forward ? 1.0f : -1.0f;
    return forward ? r : length - r;
}

} // namespace

void HandleSequenceWrapping(CSequence* sequence, float& head, float& direction, bool& finished, bool& wrapped)
{
    finished = false;
    if (!sequence) return;
    HandleSequenceWrapping(sequence->m_loopMode, sequence->m_length, head, direction, finished, wrapped);
}

void HandleSequenceWrapping(int32_t mode, float length, float& head, float& direction, bool& finished, bool& wrapped)
{
    finished = false;
    switch (mode) {
    case kSeqLoopOnce:
        if (head <= 0.0f) {
            head = 0.0f;
            if (direction < 0.0f) finished = wrapped = true;
        } else if (head >= length) {
            head = length;
            if (direction > 0.0f) finished = wrapped = true;
        }
        break;
    case kSeqLoopRepeat:
        if (head < 0.0f || head >= length) {
            wrapped = true;
            head = fwrap(head, length);
        }
        break;
    case kSeqLoopPingPong:
        if (head < 0.0f || head >= length) {
            if (head < 0.0f) head = -head;
            head = SeqWrapFold(head, length, &direction);
            wrapped = true;
        }
        break;
    default: break;
    }
}

float SeqWrapHeadByMode(int32_t mode, float head, float length, float* direction)
{
    switch (mode) {
    case kSeqLoopOnce: return head < 0.0f ? 0.0f : head > length ? length : head;
    case kSeqLoopRepeat: return head < 0.0f || head >= length ? fwrap(head, length) : head;
    case kSeqLoopPingPong:
        return head < 0.0f || head >= length ? SeqWrapFold(std::fabs(head), length, direction) : head;
    default: return head;
    }
}
