import QtQuick
import QtTest
import kv4App

TestCase {
    id: testCase
    name: "KVFonts"
    width: 300
    height: 100
    when: windowShown
    visible: true

    Component {
        id: fontsComponent
        KVFonts {}
    }

    Component {
        id: textComponent
        Text { text: "Общая смена не открыта"; font.family: "Onest"; font.weight: Font.DemiBold }
    }

    function test_familyName() {
        const fonts = createTemporaryObject(fontsComponent, testCase)
        compare(fonts.onest, "Onest")
    }

    // The interface font is not in the program: its family is drawn in the
    // packaged substitute, so Cyrillic text still shows.
    function test_textInTheInterfaceFamily() {
        createTemporaryObject(fontsComponent, testCase)
        const text = createTemporaryObject(textComponent, testCase)
        compare(text.font.family, "Onest")
        compare(text.fontInfo.family, "Liberation Sans")
        verify(text.contentWidth > 0)
    }
}
