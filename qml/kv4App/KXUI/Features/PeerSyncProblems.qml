import QtQuick
import QtQuick.Controls.Basic
import kv4App

// What keeps the terminals of the point from hearing each other, as the peer
// sync health reports it: a title and one text per problem, each saying what
// is wrong and what to do. Shown only while there is a problem.
Column {
    id: _problems

    // The texts of the problems (PeerSyncHealth.problems).
    property var problems: []

    visible: _problems.problems.length > 0
    spacing: DpiSettings.scaling(6)

    Label {
        objectName: "peerProblemsTitle"
        width: _problems.width
        wrapMode: Text.Wrap
        font.pixelSize: DpiSettings.scaling(14)
        font.weight: Font.DemiBold
        color: Theme.colorTextRed
        text: qsTr("Терминалы точки не слышат друг друга")
    }

    Repeater {
        model: _problems.problems

        Label {
            required property string modelData
            required property int index

            objectName: "peerProblem_" + index
            width: _problems.width
            wrapMode: Text.Wrap
            font.pixelSize: DpiSettings.scaling(13)
            color: Theme.colorTextPrimary
            text: modelData
        }
    }
}
