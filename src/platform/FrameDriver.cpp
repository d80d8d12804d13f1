/*
 * Works out how long the host waits between refreshes, either at a display rate or from a timer
 * interval. Init must come first; it sets the armed rate to -1, so the first BeforeRefresh sees a
 * difference and arms the driver. After that BeforeRefresh re-arms through SetFrameTimer, and
 * RefreshPeriod turns the armed values into microseconds.
 */
#include "platform/FrameDriver.h"

#include <cmath>

#include "core/Console.h"
#include "core/FrameState.h"
#include "core/Saturate.h"
#include "core/Timing.h"

void FrameDriver::Init(float displayMaximum, bool displayPaces)
{
    m_displayPaces = displayPaces;
    m_maxFramesPerSecond = displayMaximum > 0.0f ? displayMaximum : 60.0f;
    m_currentRoomSpeed = -1.0;
    m_preferredFramesPerSecond = 0;
    m_timerInterval = 0.0f;
    m_displayLinkSupported = true;
    m_displayLinkInUse = true;
    g_DisplayRefreshRate = m_maxFramesPerSecond;
    g_DisplayLinkFrames = m_displayPaces;
}

double FrameDriver::GameRate() const
{
    const double rate = g_GameTimer.GetFPS();
    return rate == 0.0 ? static_cast<double>(m_maxFramesPerSecond) : rate;
}

void FrameDriver::SetDisplayLink()
{
    double rate = GameRate();
    // Method 2 ignores the game's rate: a game at 30 on a display of 120 is armed at 120.
    if (g_FrameTimingMethod == 2) rate = m_maxFramesPerSecond;
    // The fraction is dropped, so 59.94 is armed as 59.
    m_preferredFramesPerSecond = TruncSaturated32(rate);
    m_currentRoomSpeed = rate;
}

void FrameDriver::SetFrameTimer()
{
    if (m_displayLinkSupported && m_displayLinkInUse) {
        // The drawing surface follows the window already (the back end
        // remakes it at the new size), so arming is only the rate.
        SetDisplayLink();
        m_timerInterval = 0.0f;
        return;
    }
    const double rate = GameRate();
    m_timerInterval = static_cast<float>(1.0 / rate);
    DebugConsoleOutput("AnimationTimer being setup with interval %f\n", static_cast<double>(m_timerInterval));
    m_currentRoomSpeed = rate;
}

void FrameDriver::BeforeRefresh()
{
    if (g_FrameTimingMethod != 0 && m_displayLinkSupported && !m_displayLinkInUse) {
        m_displayLinkInUse = true;
        SetFrameTimer();
    } else if (g_FrameTimingMethod == 0 && m_displayLinkInUse) {
        // The flag has to change before SetFrameTimer, which picks its branch by it.
        m_displayLinkInUse = false;
        SetFrameTimer();
    }
    // The runner's own wait leaves out frames the display already paces.
    g_DisplayLinkFrames = m_displayPaces && m_displayLinkInUse;
    if (GameRate() != m_currentRoomSpeed) SetFrameTimer();
}

int64_t FrameDriver::RefreshPeriod() const
{
    if (!m_displayPaces) return 0;
    // Display mode divides whole numbers, so 60 gives 16666; timer mode rounds, so 1/60 of a
    // second gives 16667.
    if (m_displayLinkInUse) return m_preferredFramesPerSecond > 0 ? 1000000 / m_preferredFramesPerSecond : 0;
    return m_timerInterval > 0.0f ? std::llround(static_cast<double>(m_timerInterval) * 1000000.0) : 0;
}
