import QtQuick
import QtTest
import kv4App

TestCase {
    name: "Utils"

    // A creation time `seconds` ago, half a second inside that second so the
    // test does not race the clock.
    function secondsAgo(seconds) {
        return (Date.now() - seconds * 1000 - 500) / 1000
    }

    function test_getTimePeriod_data() {
        return [
            { tag: "just now", ago: 0, expected: "00:00" },
            { tag: "59 seconds", ago: 59, expected: "00:59" },
            { tag: "one minute", ago: 60, expected: "01:00" },
            { tag: "last second before the hour", ago: 3599, expected: "59:59" },
            { tag: "one hour", ago: 3600, expected: "01:00:00" },
            { tag: "hour, minutes and seconds", ago: 3600 + 5 * 60 + 7, expected: "01:05:07" },
            { tag: "a hundred hours", ago: 100 * 3600, expected: "100:00:00" }
        ]
    }

    function test_getTimePeriod(data) {
        compare(Utils.getTimePeriod(secondsAgo(data.ago)), data.expected)
    }

    function test_getTimePeriod_takesText() {
        compare(Utils.getTimePeriod(String(Math.floor(Date.now() / 1000) - 3600 * 2 - 30)).slice(0, 5), "02:00")
    }

    // A peer's clock running ahead must not give negative fields ("-1:-5").
    function test_getTimePeriod_futureIsZero_data() {
        return [
            { tag: "a second ahead", ahead: 1 },
            { tag: "an hour ahead", ahead: 3600 },
            { tag: "a day ahead", ahead: 86400 }
        ]
    }

    function test_getTimePeriod_futureIsZero(data) {
        compare(Utils.getTimePeriod(Date.now() / 1000 + data.ahead), "00:00")
    }

    function test_getTimePeriod_noNumberIsZero() {
        compare(Utils.getTimePeriod(undefined), "00:00")
        compare(Utils.getTimePeriod("abc"), "00:00")
    }

    function test_getTime() {
        compare(Utils.getTime("00:00"), "00:00")
        const seconds = 1700000000
        const expected = Qt.formatTime(new Date(seconds * 1000), Utils.clockFormat(Qt.locale()))
        compare(Utils.getTime(seconds), expected)
        compare(Utils.getTime(String(seconds)), expected)
        compare(Utils.getTime(0), Qt.formatTime(new Date(0), Utils.clockFormat(Qt.locale())))
    }

    // A clock time is hours and minutes in every locale, also where the
    // short format writes seconds.
    function test_clockFormat_data() {
        return [
            { tag: "C", locale: "C", expected: "HH:mm" },
            { tag: "ru_RU", locale: "ru_RU", expected: "HH:mm" },
            { tag: "en_US", locale: "en_US", expected: "h:mm AP" },
            { tag: "de_DE", locale: "de_DE", expected: "HH:mm" }
        ]
    }

    function test_clockFormat(data) {
        const format = Utils.clockFormat(Qt.locale(data.locale))
        compare(format, data.expected)
        // 13:21:05 shows as hours and minutes alone.
        verify(!/05/.test(Qt.formatTime(new Date(2026, 0, 1, 13, 21, 5), format)))
    }

    function test_colorByUsername_data() {
        return [
            { tag: "empty text, sum 0", name: "", expected: "#009CF3" },
            { tag: "sum 97, remainder 1", name: "a", expected: "#F36E0E" },
            { tag: "sum 98, remainder 2", name: "b", expected: "#64CC64" },
            { tag: "sum 99, remainder 0", name: "c", expected: "#009CF3" },
            { tag: "Cyrillic: И(1048) + space(32) = 1080", name: "И ", expected: "#009CF3" },
            { tag: "Cyrillic: Ж(1046)", name: "Ж", expected: "#64CC64" }
        ]
    }

    function test_colorByUsername(data) {
        compare(Utils.colorByUsername(data.name), data.expected)
    }

    function test_signByUsername_data() {
        return [
            { tag: "both names", first: "иван", last: "петров", expected: "ИП" },
            { tag: "empty last name", first: "ivan", last: "", expected: "I" },
            { tag: "empty first name", first: "", last: "petrov", expected: "P" },
            { tag: "both empty", first: "", last: "", expected: "" },
            { tag: "missing names", first: undefined, last: null, expected: "" }
        ]
    }

    function test_signByUsername(data) {
        compare(Utils.signByUsername(data.first, data.last), data.expected)
    }

    function test_formatMoney_data() {
        return [
            { tag: "zero", money: 0, expected: "0,00" },
            { tag: "five kopecks", money: 5, expected: "0,05" },
            { tag: "ten kopecks", money: 10, expected: "0,10" },
            { tag: "whole", money: 500, expected: "5,00" },
            { tag: "negative", money: -100, expected: "-1,00" },
            { tag: "thousands", money: 1000000, expected: "10 000,00" },
            { tag: "millions", money: 123456789, expected: "1 234 567,89" }
        ]
    }

    function test_formatMoney(data) {
        compare(Utils.formatMoney(data.money), data.expected)
    }

    function test_getFullname_data() {
        return [
            { tag: "both names", last: "Петров", first: "Иван", expected: "Петров И." },
            { tag: "no first name", last: "Петров", first: "", expected: "Петров" },
            { tag: "no last name", last: "", first: "Иван", expected: " И." },
            { tag: "no names", last: "", first: "", expected: "Гость" }
        ]
    }

    function test_getFullname(data) {
        compare(Utils.getFullname(data.last, data.first), data.expected)
    }

    function test_smallHelpers() {
        compare(Utils.getMonthName(0), "Январь")
        compare(Utils.getMonthName(11), "Декабрь")
        compare(Utils.getMonthName(12), undefined)
        compare(Utils.getMonthName(-1), undefined)
        compare(Utils.capitalize("сборка"), "Сборка")
        compare(Utils.capitalize(""), "")
        compare(Utils.discountСalculation(999, 10), 99)
        compare(Utils.groupDigits(1234567), "1 234 567")
        compare(Utils.groupDigits(0), "0")
    }

    function test_syntaxHighlight() {
        const dark = Utils.syntaxHighlight({ "a": "<b>", "n": 1.5, "t": true, "z": null })
        verify(dark.indexOf("<span style=\"color:#9cdcfe\">\"a\":</span>") >= 0, dark)
        verify(dark.indexOf("<span style=\"color:#ce9178\">\"&lt;b&gt;\"</span>") >= 0, dark)
        verify(dark.indexOf("<span style=\"color:#b5cea8\">1.5</span>") >= 0, dark)
        verify(dark.indexOf("<span style=\"color:#368cd6\">true</span>") >= 0, dark)
        verify(dark.indexOf("<span style=\"null\">null</span>") >= 0, dark)
        const light = Utils.syntaxHighlight("{\"k\": false}", false)
        verify(light.indexOf("<span style=\"color:#0499d4\">\"k\":</span>") >= 0, light)
        verify(light.indexOf("<span style=\"color:#0000ff\">false</span>") >= 0, light)
    }
}
