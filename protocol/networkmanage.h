#pragma once
// TCP control links (the configured port and port 10002).
// Created once at start-up; its work is not built yet.

class networkManage {
public:
    static networkManage *pInstance();
    static networkManage *p_networkManage;

private:
    networkManage();
};
