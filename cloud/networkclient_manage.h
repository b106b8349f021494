#pragma once
// Cloud TCP client.
// Created once at start-up; its work is not built yet.

class networkclient_Manage {
public:
    static networkclient_Manage *pInstance();
    static networkclient_Manage *p_networkclient_Manage;

private:
    networkclient_Manage();
};
