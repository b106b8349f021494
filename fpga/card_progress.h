#pragma once
// Progress of a receiving-card job, 0 to 100 (100 once, at the end). The FPGA
// thread emits it; the page that started the job connects it (queued) to its
// own progress signal. The engine itself touches no page.
#include <QObject>

class card_progress : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void progress(int percent);
};
