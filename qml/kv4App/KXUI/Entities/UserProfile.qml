import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import kv4App

// Who is working: avatar, full name, job title and the drop-down arrow.
Rectangle {
    id: _profile

    property string avatar: ""
    required property string firstname
    required property string lastname
    required property string post

    readonly property alias avatarItem: _avatarLoader.item
    readonly property alias nameVisible: _nameColumn.visible

    signal clicked(var mouse)

    color: Theme.colorBackgroundBasic
    radius: DpiSettings.scaling(12)
    height: DpiSettings.scaling(64)
    width: DpiSettings.scaling(274)

    Row {
        x: DpiSettings.scaling(12)
        y: DpiSettings.scaling(12)
        spacing: DpiSettings.scaling(12)

        Loader {
            id: _avatarLoader
            width: DpiSettings.scaling(40)
            height: DpiSettings.scaling(40)
            sourceComponent: _profile.avatar !== "" ? _photoAvatar : _initialsAvatar
        }

        Column {
            id: _nameColumn
            spacing: DpiSettings.scaling(2)
            visible: _nameLabel.implicitWidth < _profile.width

            Label {
                id: _nameLabel
                objectName: "profileNameLabel"
                width: DpiSettings.scaling(162)
                text: _profile.firstname + " " + _profile.lastname
                color: Theme.colorTextPrimary
                font.pixelSize: DpiSettings.scaling(14)
                font.weight: Font.DemiBold
                wrapMode: Text.NoWrap
                elide: Text.ElideNone
            }

            Label {
                objectName: "profilePostLabel"
                width: DpiSettings.scaling(162)
                text: _profile.post
                color: Theme.colorTextSecondary
                font.pixelSize: DpiSettings.scaling(12)
                wrapMode: Text.NoWrap
                elide: Text.ElideNone
            }
        }
    }

    Image {
        x: _profile.width - width - DpiSettings.scaling(12)
        anchors.verticalCenter: parent.verticalCenter
        width: DpiSettings.scaling(24)
        height: DpiSettings.scaling(24)
        source: "qrc:/icons/arrow-down-blue.svg"
    }

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: (mouse) => _profile.clicked(mouse)
    }

    Component {
        id: _initialsAvatar
        WaiterAvatar {
            firstname: _profile.firstname
            lastname: _profile.lastname
        }
    }

    Component {
        id: _photoAvatar
        Image {
            id: _photo
            source: _profile.avatar
            fillMode: Image.PreserveAspectCrop
            layer.enabled: true
            layer.effect: OpacityMask {
                maskSource: Rectangle {
                    width: _photo.width
                    height: _photo.height
                    radius: Math.min(width, height)
                }
            }
        }
    }
}
