#pragma once

namespace qndt {

class FileDialogs;
class MessageBoxes;

// Every message box and file dialog a window shows goes through the one
// Dialogs main() makes and hands to each window; tests hand in fakes that
// answer them.
struct Dialogs {
    MessageBoxes& boxes;
    FileDialogs& files;
};

} // namespace qndt
