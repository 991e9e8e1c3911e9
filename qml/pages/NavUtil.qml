import QtQuick 2.9

// The page stack: a list of loaders, the top one last and the only one shown.
Item {
    id: root

    property var stack: []
    property string currentSource: ""

    function top() {
        return stack.length > 0 ? stack[stack.length - 1] : null
    }

    function push() {
        var t = top()
        if (t)
            t.visible = false
        var l = loaderComp.createObject(root)
        stack.push(l)
        return l
    }

    function pop() {
        if (stack.length === 0)
            return
        var l = stack.pop()
        l.visible = false
        // Deferred: the popped page may still be running the function that popped it.
        l.destroy()
        var t = top()
        if (t)
            t.visible = true
    }

    function navTodo(_fun) {
        // The page being left stores the edit still open in it first.
        if (typeof appquit !== "undefined" && appquit)
            appquit.storeEdits()
        var t = top()
        if (t && t.item && typeof t.item.nav === "function")
            t.item.nav(_fun)
        else
            _fun()
    }

    function nav(source, props) {
        if (stack.length === 0)
            push()
        navTodo(function() {
            if (stack.length === 0)
                push()
            top().setSource(source, props ? props : {})
            currentSource = source
        })
    }

    Component {
        id: loaderComp
        Loader {
            anchors.fill: parent
        }
    }
}
