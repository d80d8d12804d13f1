// The window back end's dialogs, small windows of our own: a message box for
// messages and questions, a text entry for text and logins.
// Each is modal: it returns once the player has answered, and the answer
// goes back to the dialog queue by the request's id.
#pragma once

#include <string>
#include <vector>

struct DialogRequest;

void SdlDialogs_Show(const DialogRequest& request);
// A message with an OK button, until it is answered; false when no window
// could be made.
bool SdlDialogs_ShowMessage(const std::string& caption, const std::string& text);
// The lines a message box draws: the text split at its line breaks and cut
// to what fits in width pixels, at most 20 of them.
std::vector<std::string> SdlDialogs_MessageLines(const std::string& text, int width);
