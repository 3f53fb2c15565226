// Built when WebKitGTK is not available: no window, no native dialogs.
#include "shell/window.hpp"

namespace vestrano::shell {

bool display_available() { return false; }
void run_main_loop(const WindowOptions*, const std::function<void(std::shared_ptr<WindowControl>)>&) {}
void quit_main_loop() {}
void present_window(const std::string&) {}
std::shared_ptr<Dialogs> make_native_dialogs() { return std::make_shared<NoDisplayDialogs>(); }

}  // namespace vestrano::shell
