// The program's invoke handler. The shell calls it on the main thread for every page invocation
// that no plug-in took; it only compares the name and starts a task, so it never blocks.
#pragma once

#include "shell/call_gate.hpp"
#include "shell/invocation.hpp"

namespace zorvel {

// `qd_fetch` as the shell lists it: the program's pages and the portal's may call it; the shell
// refuses every other sender with "nicht erlaubt" before it reads the call's arguments.
shell::OwnCommand relay_command();

// Matches shell::InvokeHandler; forwards to dispatch_command.
bool dispatch_invoke(shell::Invocation& invocation);

// Takes an invocation of "qd_fetch" (exact, case-sensitive) and answers it from a runtime task
// with the relay's configuration of that moment (relay_config.hpp); leaves every other one to
// the shell and returns false.
bool dispatch_command(shell::Invocation& invocation);

}  // namespace zorvel
