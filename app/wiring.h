#pragma once
// The calls from lower layers up into higher ones: every hook of the program
// is set here and nowhere else.
class Wiring {
public:
    // Sets every hook. Each hook resolves its object when it is called, so a
    // hook whose object does not exist yet does nothing.
    static void wireLayers();
};
