// The overlay's "Log" window: the log text and a command line with history
// (Up, Down) and name completion (Tab) in a popup list.
#pragma once

#include <imgui.h>

#include <string>
#include <vector>

#include "debug/overlay/OverlayWindow.h"

class QBLogWindow final : public QBOverlayWindow {
public:
    QBLogWindow();
    void Draw() override;

    static int MyCallback(ImGuiInputTextCallbackData* data);

    // The command line's state, for the console's own checks.
    const char* Input() const { return m_input; }
    const std::vector<std::string>& History() const { return m_history; }
    const std::vector<const char*>& Candidates() const { return m_candidates; }
    bool PopupOpen() const { return m_popupOpen; }
    int Highlighted() const { return m_highlighted; }

private:
    void RunLine();
    void UpdateCompletion(ImGuiInputTextCallbackData* data);
    void DrawCompletionPopup();
    void ClosePopup();
    void HoldCharactersWhileRetaking();

    bool m_refocus = true;
    // Return lets go of the line and the line is taken back (see
    // HoldCharactersWhileRetaking); what is typed meanwhile waits here.
    bool m_retaking = false;
    bool m_lineActive = false;
    int m_retakeFrames = 0;
    std::vector<ImWchar> m_heldCharacters;
    char m_input[1024] = {};
    bool m_highlightMoved = false;
    bool m_popupOpen = false;
    int m_chosen = -1;
    int m_highlighted = -1;
    int m_lastCompletionLength = -1;
    std::vector<const char*> m_candidates;
    // Entered lines, oldest first; the cursor is an index or -1.
    std::vector<std::string> m_history;
    int m_historyCursor = -1;
    ImVec2 m_popupPos{0, 0}, m_popupSize{0, 0};
    bool m_popupFocused = false;
    bool m_copyRequested = false;
};

extern QBLogWindow* pLog;
