// Drives the game's refreshes: from the display's own refresh at the game's
// rate (display mode), or from a repeating timer at 1/rate when the game's
// display timing method is 0 (timer mode). The host waits RefreshPeriod()
// between refreshes; the driver is re-armed whenever the game's rate
// differs from the rate it was armed at.
#pragma once

#include <cstdint>

class FrameDriver {
public:
    // Starts in display mode, unarmed. A display maximum of 0 (the display
    // does not say) counts as 60. Without a display that paces the
    // refreshes (displayPaces false) the host runs them back to back and the
    // frame loop's own wait paces the game.
    void Init(float displayMaximum, bool displayPaces);
    // Arms the driver at the game's current rate in the current mode.
    void SetFrameTimer();
    // The drawing surface changed size: arm again.
    void LayoutSubviews() { SetFrameTimer(); }
    // Before each refresh's work: follows a change of timing method or of
    // the game's rate.
    void BeforeRefresh();

    // Microseconds from one refresh to the next as armed; 0 while unarmed
    // and when no display paces the refreshes.
    int64_t RefreshPeriod() const;
    bool DisplayMode() const { return m_displayLinkInUse; }
    int PreferredFramesPerSecond() const { return m_preferredFramesPerSecond; }
    double CurrentRoomSpeed() const { return m_currentRoomSpeed; }
    float DisplayMaximum() const { return m_maxFramesPerSecond; }

private:
    void SetDisplayLink();
    // The game's rate, or the display maximum while it has none.
    double GameRate() const;

    bool m_displayPaces = false;
    bool m_displayLinkSupported = false;
    bool m_displayLinkInUse = false;
    float m_maxFramesPerSecond = 60.0f;
    double m_currentRoomSpeed = -1.0;
    int m_preferredFramesPerSecond = 0;
    float m_timerInterval = 0.0f;  // seconds, timer mode only
};
