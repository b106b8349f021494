#pragma once
// Tells the refresh dispatcher and the USB watcher how to reach the pages:
// the refresh of each page id, the notice, the main window's pending notice
// and the settings menu's Back. The main window registers them once.
class GuiPages {
public:
    static void registerAll();
};
