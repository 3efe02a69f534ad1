// Two marked texts, for the check of the translation file.
#include <QObject>

class CSample : public QObject {
    Q_OBJECT
    void Texts()
    {
        tr("甲(&A)");
        tr("乙");
    }
};
