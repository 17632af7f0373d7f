pragma Singleton
import QtQuick

// The one palette of the interface. Eighteen colours follow the active theme
// ("dark" or "light"); the others are the same in both. The state colours
// of text (green, orange, red) are darker in the light theme, so a state
// told in words stays legible on its white panels.
QtObject {
    id: _theme

    property alias theme: _stateGroup.state
    readonly property bool isDark: theme === "dark"
    readonly property StateGroup stateGroup: StateGroup {
        id: _stateGroup
        state: "dark"
        states: [
            State {
                name: "dark"
                PropertyChanges {
                    target: _theme
                    colorBackgroundAdditive: "#404040"
                    colorBackgroundBasic: "#252525"
                    colorBackgroundBurger: "#404040"
                    colorBackgroundCardPay: "#353535"
                    colorBackgroundFieldComment: "#1D1D1D"
                    colorBackgroundMain: "#1D1D1D"
                    colorBackgroundPrimary: "#1D1D1D"
                    colorBackgroundSecondary: "#252525"
                    colorDivider: "#1D1D1D"
                    colorIconPrimary: "#FFFFFF"
                    colorIconSubsidiary: "#717171"
                    colorStrokeDark: "#404040"
                    colorTextDisable: "#717171"
                    colorTextPrimary: "#FFFFFF"
                    colorTextSecondary: "#9DA4AE"
                    colorTextGreen: "#64CC64"
                    colorTextOrange: "#F36E0E"
                    colorTextRed: "#EC4D74"
                }
            },
            State {
                name: "light"
                PropertyChanges {
                    target: _theme
                    colorBackgroundAdditive: "#F2F2F2"
                    colorBackgroundBasic: "#FFFFFF"
                    colorBackgroundBurger: "#FFFFFF"
                    colorBackgroundCardPay: "#EBEDF4"
                    colorBackgroundFieldComment: "#EBEDF4"
                    colorBackgroundMain: "#F2F2F2"
                    colorBackgroundPrimary: "#FFFFFF"
                    colorBackgroundSecondary: "#F2F2F2"
                    colorDivider: "#EBEDF4"
                    colorIconPrimary: "#404040"
                    colorIconSubsidiary: "#9DA4AE"
                    colorStrokeDark: "#EBEDF4"
                    colorTextDisable: "#9DA4AE"
                    colorTextPrimary: "#404040"
                    colorTextSecondary: "#404040"
                    colorTextGreen: "#237A23"
                    colorTextOrange: "#A84700"
                    colorTextRed: "#B6002D"
                }
            }
        ]
    }

    // Switched by the theme.
    property color colorBackgroundAdditive
    property color colorBackgroundBasic
    property color colorBackgroundBurger
    property color colorBackgroundCardPay
    property color colorBackgroundFieldComment
    property color colorBackgroundMain
    property color colorBackgroundPrimary
    property color colorBackgroundSecondary
    property color colorDivider
    property color colorIconPrimary
    property color colorIconSubsidiary
    property color colorStrokeDark
    property color colorTextDisable
    property color colorTextPrimary
    property color colorTextSecondary
    property color colorTextGreen
    property color colorTextOrange
    property color colorTextRed

    // The same in both themes.
    property color colorBackgroundLight: "#9DA4AE"
    property color colorBrand: "#009CF3"
    property color colorBrandDark: "#0579BA"
    property color colorBrandLigher: "#CAECFF"
    property color colorBrandLight: "#8CD6FF"
    property color colorBrandLightest: "#E3F5FF"
    property color colorBrandNeutral: "#35B6FF"
    property color colorGreen: "#64CC64"
    property color colorGreenDark: "#31AC31"
    property color colorGreenLigher: "#D8F5D8"
    property color colorGreenLight: "#BBECBB"
    property color colorGreenLightest: "#EFFCEF"
    property color colorGreenNeutral: "#7AD67A"
    property color colorIconButton: "#FFFFFF"
    property color colorIconDisable: "#717171"
    property color colorIconSecondary: "#9DA4AE"
    property color colorOrange: "#F36E0E"
    property color colorOrangeDark: "#C55300"
    property color colorOrangeLigher: "#FAE3D2"
    property color colorOrangeLight: "#FF9B53"
    property color colorOrangeLightest: "#FFEDDF"
    property color colorOrangeNeutral: "#E05E00"
    property color colorRed: "#EC4D74"
    property color colorRedDark: "#B6002D"
    property color colorRedLigher: "#FFE0E8"
    property color colorRedLight: "#FF9DB6"
    property color colorRedLightest: "#FFECF0"
    property color colorRedNeutral: "#E40038"
    property color colorSelected: "#1A009CF3"
    property color colorStrokeLight: "#9DA4AE"
    property color colorTextButton: "#FFFFFF"
    property color colorTextCaption: "#9DA4AE"
    property color colorTextDark: "#252525"
}
