// The startup benchmark's baseline: the least a Qt Widgets program does to put something on the screen: one
// label in a window of the client's size. Runs until killed.
//
// Built a second time with WITH_LIBPQ: the same program linked with the PostgreSQL client library, which the
// client cannot do without, to show what loading that library (and the TLS, Kerberos and LDAP libraries it
// brings) adds to any program's start.
#include <QApplication>
#include <QLabel>

#ifdef WITH_LIBPQ
#include <libpq-fe.h>
#endif

int main(int argc, char** argv) {
#ifdef WITH_LIBPQ
    // Keeps the library a real dependency; asks nothing of the network.
    if (PQlibVersion() <= 0) {
        return 1;
    }
#endif
    QApplication application(argc, argv);
    QLabel label(QStringLiteral("Enter Your File Number"));
    label.setAlignment(Qt::AlignCenter);
    label.setFixedSize(320, 480);
    label.show();
    return QApplication::exec();
}
