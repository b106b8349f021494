#pragma once
// How the refresh dispatcher, the USB watcher and the file transfer reach
// the pages (the start-up sets their hooks to these). GUI thread.
class GuiPages {
public:
    // The refresh of the page of id `page` (PageId) with the event code, when
    // that page is open.
    static void refresh(int page, int code);
    // TIP::tip_create(kind).
    static void notice(int kind);
    // Reads and clears the main window's pending-notice flag.
    static bool takePendingNotice();
    // The settings menu's Back, when it is open.
    static void optionBack();

    // What the file transfer asks of the pages after it stored or deleted
    // receiving-card files: a stored recovery file refreshes the advanced
    // page in front, a stored mapping file closes the mapping page in front;
    // deleted mapping files close the mapping page in front or refresh the
    // settings menu in front; deleted recovery files close the advanced page
    // in front when its self-recovery tab is chosen, else refresh it.
    // `what`: a message_deal::FilePages value.
    static void filesChanged(int what);
};
