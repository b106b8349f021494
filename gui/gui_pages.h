#pragma once
// Tells the refresh dispatcher and the USB watcher how to reach the pages:
// the refresh of each page id, the notice, the main window's pending notice
// and the settings menu's Back. The main window registers them once.
//
// filesChanged: what the file transfer asks of the pages after it stored or
// deleted receiving-card files (run on the GUI thread): a stored recovery
// file refreshes the advanced page in front, a stored mapping file closes
// the mapping page in front; deleted mapping files close the mapping page in
// front or refresh the settings menu in front; deleted recovery files close
// the advanced page in front when its self-recovery tab is chosen, else
// refresh it.
class GuiPages {
public:
    static void registerAll();
    // `what`: a message_deal::FilePages value.
    static void filesChanged(int what);
};
