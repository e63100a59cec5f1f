#pragma once

#include "lw/core/sources/abstract_event_source.h"

#include <QToolButton>

namespace lw {

class AbstractApplication;

/// The connection-state button of the main window's left tool-bar column. For a source that can
/// connect to a server it shows the heartbeat's online or offline state in its icon, its tooltip
/// and the title of its window (which then names the user: "<user> - Online", to which the
/// platform adds the program's name as to every title), and a click asks that source to
/// connect; for any other source it hides itself and the window title is "Larkwell", which the
/// platform leaves as it is. GUI thread only.
class ConnectionWidget : public QToolButton {
    Q_OBJECT

public:
    /// `application` outlives the button and gives the settings, the holder and the heartbeat.
    ConnectionWidget(QWidget* parent, AbstractApplication* application);

    /// The online display when `is_connected`, else the offline one.
    void _update_connection_state(bool is_connected);

private:
    void _on_source_changed(const SourcePtr& source);
    void _clicked();

    AbstractApplication* _application;
    SourcePtr _source;
};

} // namespace lw
