// The window back end's dialogs, small windows of our own: a message box for
// messages and questions, a text entry for text and logins.
// Each is modal: it returns once the player has answered, and the answer
// goes back to the dialog queue by the request's id.
#pragma once

#include <string>

struct DialogRequest;

void SdlDialogs_Show(const DialogRequest& request);
// A message with an OK button, until it is answered; false when no window
// could be made.
bool SdlDialogs_ShowMessage(const std::string& caption, const std::string& text);
