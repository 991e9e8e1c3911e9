import QtQuick 2.9
import QtTest 1.2
import "qrc:/"

Item {
    id: winroot
    width: 800
    height: 600

    Component {
        id: toastComp
        MyToast { }
    }

    TestCase {
        name: "MyToast"
        when: windowShown

        function watchDestroyed(obj) {
            var state = { gone: false }
            obj.Component.destruction.connect(function() { state.gone = true })
            return state
        }

        function test_timings_data() {
            return [
                { tag: "1500 ms", msl: 1500, display: 1500, fadeIn: 500, fadeOut: 300 },
                { tag: "1000 ms", msl: 1000, display: 1000, fadeIn: 333, fadeOut: 200 },
                { tag: "no display time keeps the defaults", msl: 0, display: 1000, fadeIn: 320, fadeOut: 200 }
            ]
        }

        function test_timings(data) {
            var t = toastComp.createObject(winroot)
            t.show("Saved", data.msl)
            compare(t.fadeAnimation.displayTime, data.display)
            compare(t.fadeAnimation.fadeInTime, data.fadeIn)
            compare(t.fadeAnimation.fadeOutTime, data.fadeOut)
            verify(t.fadeAnimation.running)
            t.destroy()
        }

        function test_fadesAndDestroysItself() {
            var t = toastComp.createObject(winroot)
            var state = watchDestroyed(t)
            compare(t.opacity, 0)
            t.show("Saved", 600)
            tryCompare(t, "opacity", 1, 1000)
            verify(!state.gone)
            tryVerify(function() { return state.gone }, 2000, "gone after fading out")
        }

        function test_widthFollowsTheText_data() {
            return [ { tag: "short", text: "OK" }, { tag: "long", text: "A considerably longer message for the toast" } ]
        }

        function test_widthFollowsTheText(data) {
            var t = toastComp.createObject(winroot)
            t.show(data.text)
            compare(t.width, t.label.implicitWidth + 50)
            verify(t.label.implicitWidth > 0)
            t.destroy()
        }

        function test_secondShowOnlyChangesTheDisplayTime() {
            var t = toastComp.createObject(winroot)
            t.show("first", 1500)
            t.show("second", 600)
            compare(t.label.text, "first")
            compare(t.msleep, 600)
            compare(t.fadeAnimation.fadeInTime, 500)
            t.destroy()
        }
    }
}
