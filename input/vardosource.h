#pragma once
// Source manager: the six video inputs, their receivers and clock generators.
// Created once at start-up; its work is not built yet.

class vardosource {
public:
    static vardosource *pInstance();
    static vardosource *p_vardo_source;

    // Prepares the inputs' state and starts the source thread (nothing yet).
    void initialize();

private:
    vardosource();
};
