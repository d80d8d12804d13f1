/*
 * Shows the log text above a command line with history and word completion. MyCallback runs inside
 * InputText and edits the line, while Draw runs commands and draws the popup; the two work
 * together through members that last from frame to frame. Tab opens the popup, the arrows move its
 * highlight, and Return or a click sets m_chosen. The pick enters the text in a later callback,
 * since Dear ImGui keeps its own copy of a line being edited. With no popup open, Return runs the
 * line.
 */
#include "debug/overlay/LogWindow.h"

#include <cctype>
#include <cstring>

#include "core/Console.h"
#include "core/Mutex.h"
#include "debug/overlay/ConsoleCommands.h"
#include "debug/overlay/OverlayLog.h"

QBLogWindow* pLog = nullptr;

namespace {

// The cast is needed because isspace is undefined for negative char values.
bool Blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The start of the word that ends at the cursor.
int WordStart(const ImGuiInputTextCallbackData* data)
{
    // In "print ab" with the cursor at the end, this moves from 8 back to 6. Right after a blank
    // it stays at the cursor, which gives an empty word.
    int start = data->CursorPos;
    while (start > 0 && !Blank(data->Buf[start - 1])) --start;
    return start;
}

} // namespace

QBLogWindow::QBLogWindow() : QBOverlayWindow("Log", 4) {}

void QBLogWindow::Draw()
{
    ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_FirstUseEver);
    ImGui::Begin("console", &open);
    const bool collapsed = ImGui::IsWindowCollapsed();
    if (!collapsed) {
        Mutex& mutex = ImGuiTextMutex();
        // Held until after the buttons, so a command started by RunLine runs under the lock too,
        // and a return added in between would leave it locked.
        mutex.Lock();
        const ImGuiStyle& style = ImGui::GetStyle();
        // The height kept free under the log for the separator and the command line.
        const float footer = style.ItemSpacing.y + ImGui::GetFrameHeightWithSpacing();
        ImGui::BeginChild("scrolling", ImVec2(0, -footer), false, ImGuiWindowFlags_HorizontalScrollbar);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 1));
        // "Copy" logs what is drawn from here on: the press of the frame
        // before starts it, so the log text itself is copied.
        if (m_copyRequested) ImGui::LogToClipboard(-1);
        const std::string& text = ImGuiTextBuff();
        // Passed as a range and not as a format, so a percent sign in the log is plain text.
        ImGui::TextUnformatted(text.data(), text.data() + text.size());
        if (m_copyRequested) {
            ImGui::LogFinish();
            m_copyRequested = false;
        }
        ImGui::PopStyleVar();
        // Runs every frame, so the view stays at the end of the log.
        ImGui::SetScrollHereY(1.0f);
        ImGui::EndChild();
        ImGui::Separator();

        if (ImGui::IsWindowAppearing() || m_refocus) {
            ImGui::SetKeyboardFocusHere();
            m_refocus = false;
        }
        ImGui::PushItemWidth(-12.0f * style.ItemSpacing.x);
        ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackCompletion |
                                    ImGuiInputTextFlags_CallbackHistory | ImGuiInputTextFlags_CallbackAlways;
        if (m_popupOpen) flags |= ImGuiInputTextFlags_AlwaysOverwrite;
        // Has to come before InputText, which consumes the queued characters.
        HoldCharactersWhileRetaking();
        const bool entered = ImGui::InputText("##Console", m_input, sizeof m_input, flags, MyCallback, this);
        // Read by HoldCharactersWhileRetaking in the next frame, before InputText runs again.
        m_lineActive = ImGui::IsItemActive();
        ImGui::PopItemWidth();
        if (entered) {
            if (m_popupOpen) m_chosen = m_highlighted;
            else RunLine();
        }
        // Return or a click in the popup takes the focus from the line. It must be active again
        // for MyCallback to run and insert the pick.
        if (m_chosen != -1) ImGui::SetKeyboardFocusHere(-1);
        m_popupPos = ImVec2(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y);
        m_popupSize = ImVec2(ImGui::GetItemRectSize().x - 60.0f, 4.0f * ImGui::GetFrameHeightWithSpacing());

        // Takes the focus back when no widget is active, except on a click, which may be meant for
        // another widget. Escape makes the line inactive within InputText, so m_input can be
        // emptied here without the edited copy overwriting it.
        if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && !ImGui::IsAnyItemActive() &&
            !ImGui::IsMouseClicked(0)) {
            if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) {
                ClosePopup();
                m_input[0] = '\0';
            }
            ImGui::SetKeyboardFocusHere(-1);
        }
        ImGui::SameLine();
        if (ImGui::Button("Clear")) ImGuiTextBuff().clear();
        ImGui::SameLine();
        if (ImGui::Button("Copy")) m_copyRequested = true;
        mutex.Unlock();
    }
    SyncCollapsed();
    // Asked before End, while the console is still the current window. The popup is a window of
    // its own and reports its focus through m_popupFocused.
    const bool consoleFocused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
    ImGui::End();

    if (m_popupOpen && !collapsed) {
        DrawCompletionPopup();
        if (!consoleFocused && !m_popupFocused) ClosePopup();
    }
}

void QBLogWindow::ClosePopup()
{
    m_popupOpen = false;
    m_chosen = -1;
    m_highlighted = -1;
    // A later Tab on a word of the same length completes again.
    m_lastCompletionLength = -1;
}

void QBLogWindow::RunLine()
{
    // Copied first, as the split gets the writable buffer and its tokens may point into it. For
    // the same reason m_input is emptied only after the command has run.
    const std::string line = m_input;
    const std::vector<char*> tokens = SplitCommandLine(m_input);
    // A blank line runs nothing and stays out of the history, but is still cleared.
    if (!tokens.empty()) {
        m_history.push_back(line);
        dbg_csol.Output(">%s\n", line.c_str());
        const std::string output = ExecuteCommand(tokens);
        dbg_csol.Output("%s", output.c_str());
    }
    m_input[0] = '\0';
    // No entry is being browsed, so the next arrow key starts at the newest.
    m_historyCursor = -1;
    ClosePopup();
    // Taken back at once: the line is active again in the next frame.
    ImGui::SetKeyboardFocusHere(-1);
    m_retaking = true;
    m_retakeFrames = 0;
}

void QBLogWindow::HoldCharactersWhileRetaking()
{
    // The line drops the characters of the frame in which it becomes active
    // again, so keys typed right after a Return would be lost: they wait
    // until the line takes them.
    if (!m_retaking) return;
    ImVector<ImWchar>& queue = ImGui::GetIO().InputQueueCharacters;
    // Held for at most two frames: a line not taken back by then (a click
    // went elsewhere) gets them as before.
    if (!m_lineActive && ++m_retakeFrames <= 2) {
        m_heldCharacters.insert(m_heldCharacters.end(), queue.begin(), queue.end());
        queue.resize(0);
        return;
    }
    // Newly typed characters go behind the held ones before all are queued again: held "ab" and a
    // new "c" reach the line as "abc".
    for (ImWchar c : queue) m_heldCharacters.push_back(c);
    queue.resize(0);
    for (ImWchar c : m_heldCharacters) queue.push_back(c);
    m_heldCharacters.clear();
    m_retaking = false;
}

void QBLogWindow::UpdateCompletion(ImGuiInputTextCallbackData* data)
{
    const int start = WordStart(data);
    const int length = data->CursorPos - start;
    // While the popup is open this runs in each frame the line is active. The length test stops a
    // rebuild that would throw the highlight back to the first row: "pr" builds the list once, and
    // typing "i" builds it again.
    if (length < 2 || length == m_lastCompletionLength) return;
    m_lastCompletionLength = length;
    const std::string word(data->Buf + start, size_t(length));
    BuildCandidates(word.c_str(), m_candidates);
    // An open popup stays open here, only without rows, so code that uses the candidates must
    // allow for an empty list.
    if (m_candidates.empty()) return;
    m_popupOpen = true;
    m_highlighted = 0;
    m_refocus = true;
}

int QBLogWindow::MyCallback(ImGuiInputTextCallbackData* data)
{
    // Dear ImGui takes a plain function, so the window arrives as the user data given to
    // InputText.
    auto* self = static_cast<QBLogWindow*>(data->UserData);
    const int count = int(self->m_candidates.size());
    switch (data->EventFlag) {
    case ImGuiInputTextFlags_CallbackAlways:
        if (!self->m_popupOpen) break;
        if (self->m_chosen == -1) {
            self->UpdateCompletion(data);
            break;
        }
        // The pick can be out of range, as Return takes the highlight even when the list is empty;
        // then the popup just closes.
        if (self->m_chosen >= 0 && self->m_chosen < count) {
            const int start = WordStart(data);
            // Deleting moves the cursor to the word's start, where the candidate goes in: "print
            // ab" with "abc" picked becomes "print abc".
            data->DeleteChars(start, data->CursorPos - start);
            data->InsertChars(data->CursorPos, self->m_candidates[size_t(self->m_chosen)]);
        }
        self->ClosePopup();
        break;
    case ImGuiInputTextFlags_CallbackHistory:
        // With the popup open the arrows move its highlight and leave the history alone. Both ends
        // wrap: of 5 rows, down from 4 goes to 0 and up from 0 to 4.
        if (self->m_popupOpen) {
            if (count == 0) break;
            if (data->EventKey == ImGuiKey_DownArrow)
                self->m_highlighted = self->m_highlighted + 1 >= count ? 0 : self->m_highlighted + 1;
            else if (data->EventKey == ImGuiKey_UpArrow)
                self->m_highlighted = self->m_highlighted <= 0 ? count - 1 : self->m_highlighted - 1;
            self->m_highlightMoved = true;
            break;
        }
        if (self->m_history.empty()) break;
        {
            const int entries = int(self->m_history.size());
            int& cursor = self->m_historyCursor;
            // The first press shows the newest entry, whichever arrow it was. With 3 entries,
            // pressing up repeatedly shows 2, 1, 0 and then 2 again.
            if (cursor < 0) cursor = entries - 1;
            else if (data->EventKey == ImGuiKey_DownArrow) cursor = cursor + 1 >= entries ? 0 : cursor + 1;
            else if (data->EventKey == ImGuiKey_UpArrow) cursor = cursor <= 0 ? entries - 1 : cursor - 1;
            data->DeleteChars(0, data->BufTextLen);
            data->InsertChars(0, self->m_history[size_t(cursor)].c_str());
        }
        break;
    case ImGuiInputTextFlags_CallbackCompletion:
        // Tab is the one way to open the popup, as the case for every frame returns early while it
        // is closed.
        self->UpdateCompletion(data);
        break;
    default:
        break;
    }
    return 0;
}

void QBLogWindow::DrawCompletionPopup()
{
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::SetNextWindowPos(m_popupPos);
    ImGui::SetNextWindowSize(m_popupSize);
    // NoFocusOnAppearing leaves the keyboard with the command line, so typing goes on while the
    // list shows.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_HorizontalScrollbar |
                                   ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoFocusOnAppearing;
    ImGui::Begin("input_popup", nullptr, flags);
    // Keeps Tab from stepping into the rows.
    ImGui::PushAllowKeyboardFocus(false);
    for (int i = 0; i < int(m_candidates.size()); ++i) {
        ImGui::PushID(i);
        // Fixed once for the row, so the colour push and pop below always match.
        const bool highlighted = i == m_highlighted;
        if (highlighted) ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(1, 0, 0, 1));
        if (ImGui::Selectable(m_candidates[size_t(i)], highlighted)) m_chosen = i;
        if (highlighted) {
            ImGui::PopStyleColor();
            // Scrolls only after an arrow key moved the highlight; doing so each frame would undo
            // scrolling by mouse.
            if (m_highlightMoved) {
                ImGui::SetScrollHereY(0.5f);
                m_highlightMoved = false;
            }
        }
        ImGui::PopID();
    }
    ImGui::PopAllowKeyboardFocus();
    // Draw reads this right after the call to decide whether the popup stays open.
    m_popupFocused = ImGui::IsWindowFocused();
    ImGui::End();
    ImGui::PopStyleVar();
}
