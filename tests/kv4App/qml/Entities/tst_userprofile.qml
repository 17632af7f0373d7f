import QtQuick
import QtTest
import kv4App

TestCase {
    id: _test
    name: "UserProfile"
    when: windowShown
    visible: true
    width: 400
    height: 200

    Component {
        id: _profileComponent
        UserProfile {}
    }

    Component {
        id: _spyComponent
        SignalSpy {}
    }

    function textsUnder(item) {
        let texts = []
        if (item.text !== undefined && typeof item.text === "string")
            texts.push(item.text)
        for (let i = 0; i < item.children.length; ++i)
            texts = texts.concat(textsUnder(item.children[i]))
        return texts
    }

    function makeProfile(props) {
        const profile = createTemporaryObject(_profileComponent, _test, props)
        verify(profile !== null)
        return profile
    }

    function test_initialsAndColour_data() {
        return [
            { tag: "both names", first: "иван", last: "петров", initials: "ИП" },
            { tag: "no last name", first: "Анна", last: "", initials: "А" },
            { tag: "no names", first: "", last: "", initials: "" }
        ]
    }

    function test_initialsAndColour(data) {
        const profile = makeProfile({ firstname: data.first, lastname: data.last, post: "Упаковщик" })
        const avatar = profile.avatarItem
        verify(avatar !== null)
        compare(avatar.color, Qt.color(Utils.colorByUsername(data.first + " " + data.last)))
        if (data.initials !== "")
            verify(textsUnder(avatar).indexOf(data.initials) >= 0, textsUnder(avatar).join("|"))
    }

    function test_nameAndPost() {
        const profile = makeProfile({ firstname: "Иван", lastname: "Петров", post: "Упаковщик" })
        compare(findChild(profile, "profileNameLabel").text, "Иван Петров")
        compare(findChild(profile, "profilePostLabel").text, "Упаковщик")
        verify(profile.nameVisible)
    }

    function test_nameWiderThanCardHidesTheNameColumn() {
        const profile = makeProfile({ firstname: "Очень-очень-длинное-имя-сотрудника", lastname: "И-фамилия-тоже-длинная",
                                      post: "" })
        verify(!profile.nameVisible)
        verify(profile.avatarItem.visible)
    }

    function test_photoAvatarSwitches() {
        const profile = makeProfile({ firstname: "Иван", lastname: "Петров", post: "" })
        verify(profile.avatarItem.firstname !== undefined)
        profile.avatar = "qrc:/icons/logo/kv-logo.svg"
        compare(profile.avatarItem.source, "qrc:/icons/logo/kv-logo.svg")
        profile.avatar = ""
        compare(profile.avatarItem.firstname, "Иван")
    }

    function test_clickAnywhereReports() {
        const profile = makeProfile({ firstname: "Иван", lastname: "Петров", post: "" })
        const spy = createTemporaryObject(_spyComponent, _test, { target: profile, signalName: "clicked" })
        mouseClick(profile, 5, 5)
        mouseClick(profile, profile.width - 10, profile.height / 2)
        compare(spy.count, 2)
    }
}
