#pragma once
// UDP control links (ports 5008, 10005 and the "AT+" service on 13769).
// Created once at start-up; its work is not built yet.
#include <QObject>

class udpnetManage : public QObject {
    Q_OBJECT
public:
    static udpnetManage *pInstance();
    static udpnetManage *p_udpnetManage;

private:
    udpnetManage();
};
