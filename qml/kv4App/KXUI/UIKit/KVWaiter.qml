import QtQuick
import kv4App

// The waiting indicator: three concentric arcs turning at one, two and three
// turns per run.
Canvas {
    id: _canvas

    property real angle: 0
    property color firstArcColor: Theme.colorBrandDark
    property color secondArcColor: Theme.colorBrand
    property color thirdArcColor: Theme.colorBrandLight

    width: 120
    height: 120

    onAngleChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.fillStyle = "transparent"
        ctx.fillRect(0, 0, width, height)
        const cx = width * 0.5
        const cy = height * 0.5
        const lw = height * 0.04
        const k = angle * Math.PI / 180
        const sweep = 3 * 3.14 / 2
        const outer = (height - lw) / 2
        ctx.lineCap = "square"
        ctx.lineWidth = lw
        const arcs = [
            [firstArcColor, outer, k],
            [secondArcColor, outer - height * 0.09, 2 * k],
            [thirdArcColor, outer - height * 0.19, 3 * k]
        ]
        for (const arc of arcs) {
            ctx.beginPath()
            ctx.strokeStyle = arc[0]
            ctx.arc(cx, cy, arc[1], arc[2], sweep + arc[2], false)
            ctx.stroke()
        }
    }

    NumberAnimation on angle {
        from: 0
        to: 360
        duration: 1500
        easing.type: Easing.Linear
        loops: Animation.Infinite
        running: _canvas.visible
    }
}
