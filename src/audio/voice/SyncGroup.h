// A group of sounds that start, pause and stop together. The engine keeps
// the groups in slots whose index is the group's id.
#pragma once

namespace qxal {

class SyncGroup {
public:
    explicit SyncGroup(bool loop) : m_loop(loop) {}
    bool GetLoop() const { return m_loop; }
    // Once a frame. A group holds no tracks yet, so there is nothing to
    // follow.
    void Tick() {}

private:
    bool m_loop;
};

}  // namespace qxal
