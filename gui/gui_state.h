#pragma once
// What the screen shows, as text for the simulated board's state dump: the
// page in front, the texts of its fields by object name, the keypad's title
// and display (a masked entry shows its '*' only) and the notice.
//
//     page=3  window=InputChoose
//     field.label_title=Source switch
//     field.frame/source_frame/name_0=HDMI2
//     image.frame/port_frame/port_icon_1=:/png/online.png   (a picture without text)
//     keypad.visible=1  keypad.title=key  keypad.display=***
//     ring.visible=1  ring.value=40
//     notice.visible=0  notice.count=2   (notices with content since start)
#include <string>
#include <utility>
#include <vector>

class GuiState {
public:
    using Lines = std::vector<std::pair<std::string, std::string>>;

    // On the GUI thread.
    static Lines lines();
    // From any thread: the lines taken on the GUI thread, waiting at most
    // `timeoutMs` ("busy=1" when the GUI thread did not answer in time).
    static Lines collect(int timeoutMs = 2000);
};
