import QtQuick 2.9
import QtQuick.Controls 1.4 as C1
import QtTest 1.2
import "qrc:/"

Item {
    id: top
    width: 800
    height: 600

    Component {
        id: buttonComp
        SimpleButton { }
    }

    Component {
        id: busyHost
        Item {
            property alias mask: m
            BusyMask { id: m }
        }
    }

    Component {
        id: editComp
        MyTextEdit { font.pixelSize: 14 }
    }

    Component {
        id: beneathComp
        Rectangle {
            id: r
            width: 200
            height: 100
            property int beneathPresses: 0
            property alias button: b
            MouseArea {
                anchors.fill: parent
                onPressed: ++r.beneathPresses
            }
            SimpleButton {
                id: b
                text: "Go"
            }
            MyToolTip {
                text: "tip over everything"
            }
        }
    }

    Component {
        id: rectComp
        MyRectangle {
            width: 100
            height: 60
            radius: 10
            color: "#F6F8FD"
            radiusLeftTop: false
            radiusRightTop: false
            radiusRightBottom: false
        }
    }

    Component {
        id: radiosComp
        Item {
            property alias first: r1
            property alias second: r2
            C1.ExclusiveGroup { id: sourceGroup }
            Column {
                Item {
                    width: 100; height: 30
                    MyRadioButton { id: r1; text: "Mic"; checked: true }
                }
                Item {
                    width: 100; height: 30
                    MyRadioButton { id: r2; text: "Speaker" }
                }
            }
        }
    }

    TestCase {
        name: "Controls"
        when: windowShown

        function test_simpleButtonTextWidth_data() {
            return [
                { tag: "fixWidth 80, paddings 5, icon 16, spacing 5", fix: 80, pad: 5, icon: "qrc:/qrc/home-1.png", text: "Go", w: 49 },
                { tag: "the same without icon", fix: 80, pad: 5, icon: "", text: "Go", w: 70 },
                { tag: "default paddings", fix: 100, pad: 20, icon: "", text: "Go", w: 60 }
            ]
        }

        function test_simpleButtonTextWidth(data) {
            var b = createTemporaryObject(buttonComp, top, { "fixWidth": data.fix, "hPadding": data.pad, "vPadding": data.pad,
                                                             "iconSource": data.icon, "text": data.text })
            compare(b.textItem.width, data.w)
            compare(b.width, data.fix)
            verify(!b.textItem.truncated)
            b.text = "A text far too long for forty-nine pixels"
            verify(b.textItem.truncated, "long text ends in an ellipsis")
            compare(b.textItem.width, data.w)
        }

        function test_simpleButtonNaturalSize() {
            var b = createTemporaryObject(buttonComp, top, { "text": "Select" })
            compare(b.width, b.textItem.implicitWidth + 40)
            compare(b.height, b.textItem.implicitHeight + 20)
            b.fixHeight = 30
            b.vPadding = 5
            compare(b.height, 30)
            compare(b.textItem.height, 20)
        }

        function test_simpleButtonPresses_data() {
            return [
                { tag: "enabled", enabled: true, propagate: false, pressed: 1, beneath: 0 },
                { tag: "disabled has no mouse area", enabled: false, propagate: false, pressed: 0, beneath: 1 },
                { tag: "propagating", enabled: true, propagate: true, pressed: 1, beneath: 1 }
            ]
        }

        function test_simpleButtonPresses(data) {
            var host = createTemporaryObject(beneathComp, top)
            var b = host.button
            b.enabled = data.enabled
            b.propagateComposedEvents = data.propagate
            var spy = createTemporaryQmlObject("import QtTest 1.2; SignalSpy { signalName: 'pressed' }", host)
            spy.target = b
            mouseClick(b, 5, 5)
            compare(spy.count, data.pressed)
            compare(host.beneathPresses, data.beneath)
            compare(b.opacity, data.enabled ? 0.8 : 0.6)
        }

        function test_toolTipLetsClicksThrough() {
            var host = createTemporaryObject(beneathComp, top)
            host.button.visible = false
            mouseClick(host, 150, 50)
            compare(host.beneathPresses, 1)
        }

        function test_busyIndicatorWidth_data() {
            return [
                { tag: "narrow parent", parentWidth: 40, busyWidth: 0, w: 40 },
                { tag: "wide parent", parentWidth: 300, busyWidth: 0, w: 64 },
                { tag: "busyWidth given", parentWidth: 300, busyWidth: 30, w: 30 }
            ]
        }

        function test_busyIndicatorWidth(data) {
            var host = createTemporaryObject(busyHost, top, { "width": data.parentWidth, "height": 100 })
            host.mask.busyWidth = data.busyWidth
            verify(host.mask.indicator)
            compare(host.mask.indicator.width, data.w)
            host.mask.visible = false
            verify(!host.mask.indicator, "the indicator exists only while the mask is visible")
        }

        function test_textEditWidth_data() {
            return [
                { tag: "short word", max: 300, min: 0, text: "word", wide: false },
                { tag: "short word, minWidth", max: 300, min: 220, text: "word", wide: false },
                { tag: "long line capped", max: 300, min: 0, text: "a line that is clearly much longer than three hundred pixels in this font size", wide: true }
            ]
        }

        function test_textEditWidth(data) {
            var e = createTemporaryObject(editComp, top, { "maxWidth": data.max, "minWidth": data.min, "text": data.text })
            var m = createTemporaryQmlObject("import QtQuick 2.9; TextMetrics { }", e)
            m.font = e.font
            m.text = data.text
            var expected = Math.max(data.min, Math.min(m.advanceWidth, data.max)) + 10
            compare(e.width, expected)
            if (data.wide)
                compare(e.width, 310)
        }

        function test_textEditLongestLineCounts() {
            var e = createTemporaryObject(editComp, top, { "maxWidth": 1000, "text": "ab<br/>a much longer second line<br/>cd",
                                                          "textFormat": TextEdit.RichText })
            compare(e.longestLine, "a much longer second line")
        }

        function test_myRectangleCorners() {
            var r = createTemporaryObject(rectComp, top)
            var squares = []
            for (var i = 0; i < r.children.length; ++i)
                squares.push(Qt.point(r.children[i].x, r.children[i].y))
            compare(squares.length, 3, "only the left-bottom corner keeps its radius")
            verify(squares.indexOf !== undefined)
            for (var j = 0; j < r.children.length; ++j) {
                compare(r.children[j].width, 10)
                compare(String(r.children[j].color), String(r.color))
            }
        }

        function test_radioButtonsJoinTheGroup() {
            var host = createTemporaryObject(radiosComp, top)
            verify(host.first.checked)
            mouseClick(host.second, 5, 5)
            verify(host.second.checked)
            verify(!host.first.checked, "the screen's group keeps one checked")
        }

        // Every control of the library builds on its own, with its documented defaults.
        function test_everyControlLoads_data() {
            return [
                { tag: "SimpleButton", props: { "fontSize": 14, "vPadding": 10, "hPadding": 20, "iconWidth": 16, "canFocus": true } },
                { tag: "ConversationsEditBtn", props: { "vPadding": 5, "hPadding": 5, "fontSize": 13, "iconWidth": 13, "canFocus": false } },
                { tag: "ProjectsFunBtn", props: { "vPadding": 5, "fontSize": 14, "iconWidth": 15, "canFocus": false } },
                { tag: "MyContextMenuBtn", props: { "vPadding": 2, "hPadding": 2, "fontSize": 13, "radius": 0 } },
                { tag: "PlayBarBtn", props: { "vPadding": 0, "iconWidth": 10, "tooltip": "" } },
                { tag: "SpeedSelBtn", props: { "fontBold": true, "canFocus": false } },
                { tag: "LinkButton", props: { "hoverColor": "#608dfa" } },
                { tag: "MainBtn", props: { "radius": 10, "current": false } },
                { tag: "ControlBarIconBtn", props: { "width": 18, "height": 18, "enabled": true } },
                { tag: "MyCheckbox", props: { "indicatorWidth": 26, "padding": 0, "checked": false } },
                { tag: "MyComboBox", props: { "count": 3 } },
                { tag: "MyRadioButton", props: { "indicatorWidth": 16 } },
                { tag: "MySwitch", props: { "checked": false } },
                { tag: "ScaleSlider", props: { } },
                { tag: "MyProgressBar", props: { "padding": 1 } },
                { tag: "MyTextEdit", props: { "maxWidth": 0, "minWidth": 0 } },
                { tag: "MyContextMenu", props: { "padding": 0 } },
                { tag: "MyMenuItem", props: { "leftPadding": 20, "rightPadding": 20, "height": 40 } },
                { tag: "MyRectangle", props: { "radiusLeftTop": true } },
                { tag: "MyToolTip", props: { "text": "" } },
                { tag: "BusyMask", props: { "acceptMouse": true, "busyWidth": 0, "indItemWidth": 10, "opacity": 0.4 } },
                { tag: "Line", props: { "height": 1 } },
                { tag: "MyPopup", props: { "popContentImplicitWidth": 520, "z": 999 } }
            ]
        }

        function test_everyControlLoads(data) {
            var c = Qt.createComponent("qrc:/" + data.tag + ".qml")
            compare(c.status, Component.Ready, c.errorString())
            var o = createTemporaryObject(c, top)
            verify(o)
            for (var k in data.props)
                compare(String(o[k]), String(data.props[k]), k)
        }

        function test_checkboxAndSwitchToggle_data() {
            return [ { tag: "MyCheckbox" }, { tag: "MySwitch" } ]
        }

        function test_checkboxAndSwitchToggle(data) {
            var o = createTemporaryObject(Qt.createComponent("qrc:/" + data.tag + ".qml"), top, { "text": "Audio" })
            verify(!o.checked)
            mouseClick(o, 5, o.height / 2)
            verify(o.checked)
            mouseClick(o, 5, o.height / 2)
            verify(!o.checked)
        }

        function test_linkButtonHover() {
            var l = createTemporaryObject(Qt.createComponent("qrc:/LinkButton.qml"), top, { "text": "site", "color": "#0606ff" })
            mouseMove(l, 2, 2)
            tryCompare(l, "color", "#608dfa")
            mouseMove(top, 700, 500)
            tryCompare(l, "color", "#0606ff")
        }
    }
}
