// The window back end's dialogs: SDL's message box for messages and
// questions, and a small text-entry window of our own for text and logins.
// Each is modal: it returns once the player has answered, and the answer
// goes back to the dialog queue by the request's id.
#pragma once

struct DialogRequest;

void SdlDialogs_Show(const DialogRequest& request);
