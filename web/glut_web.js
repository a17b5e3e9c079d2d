// What the program asks of freeglut that Emscripten's GLUT does not do, or
// does otherwise, layered over it (linked with --js-library):
// - frames paced by the display: one call of the display or idle handler
//   in every animation frame (requestAnimationFrame), so every frame drawn
//   is shown, and a hidden page, which gets no animation frames, draws
//   nothing. Emscripten's GLUT runs the idle handler on a 4 ms timer, and
//   most of those frames would never be shown.
// - character keys with Ctrl, Alt or Meta held are delivered, as freeglut
//   delivers them; Emscripten's GLUT drops them.
// - full screen on the canvas itself, with glutLeaveFullScreen and
//   glutGet(GLUT_FULL_SCREEN); while full screen, Esc is locked to the page
//   (Keyboard Lock API) where the browser offers it, so that it reaches the
//   program instead of only leaving full screen.
// - the end of the program (exit, through web/glut_web.cpp): no more frames,
//   full screen left, keys no longer listened to.
// Window creation, sizes, timers, the reshape handler and the main loop stay
// Emscripten's.

var LibraryZerthavelGLUT = {
  $WebWindow__deps: ['$GLUT', '$Browser', '$callUserCallback'],
  $WebWindow: {
    frameRequested: false,
    redisplay: true, // the first frame comes from the display handler
    ended: false,
    keyboardFunc: 0,
    specialFunc: 0,
    listening: false,
    fullScreenWanted: false,
    transition: null, // a full-screen request or exit still in flight
    entering: false,
    windowedSize: null, // the canvas size to go back to on leaving

    canvas: function() { return Module['canvas']; },

    requestFrame: function() {
      if (WebWindow.frameRequested || WebWindow.ended) return;
      WebWindow.frameRequested = true;
      requestAnimationFrame(WebWindow.frame);
    },

    // One frame per animation frame: the display handler when a redisplay
    // is due, else the idle handler. The idle handler asks for the next.
    frame: function() {
      WebWindow.frameRequested = false;
      if (WebWindow.ended) return;
      var handler = WebWindow.redisplay && GLUT.displayFunc ? GLUT.displayFunc : GLUT.idleFunc;
      WebWindow.redisplay = false;
      if (GLUT.idleFunc) WebWindow.requestFrame();
      if (handler) {
        callUserCallback(function() { {{{ makeDynCall('v', 'handler') }}}(); });
      }
    },

    // freeglut's special keys. Backspace is a character key there (8).
    specialKey: function(event) {
      if (event.keyCode == 8) return null;
      return GLUT.getSpecialKey(event.keyCode);
    },

    // The character a key types, as freeglut reports it on X: with Ctrl, a
    // letter becomes its control code; Alt and Meta leave it as it is.
    characterKey: function(event) {
      var named = {'Escape': 27, 'Enter': 13, 'Tab': 9, 'Backspace': 8};
      if (event.key in named) return named[event.key];
      if (event.key.length != 1) return null;
      var code = event.key.charCodeAt(0);
      if (code > 255) return null;
      if (event.ctrlKey && /[a-zA-Z@\[\\\]^_]/.test(event.key)) code &= 0x1f;
      return code;
    },

    onKeyDown: function(event) {
      if (WebWindow.ended || event.isComposing) return;
      var key = WebWindow.specialKey(event);
      var handler = WebWindow.specialFunc;
      if (key === null) {
        key = WebWindow.characterKey(event);
        handler = WebWindow.keyboardFunc;
      }
      if (key === null || !handler) return;
      // The browser's own shortcuts (Ctrl+R and the like) keep working;
      // the program still sees the key.
      if (key == 27 || !(event.ctrlKey || event.altKey || event.metaKey)) event.preventDefault();
      GLUT.saveModifiers(event);
      callUserCallback(function() {
        {{{ makeDynCall('viii', 'handler') }}}(key, Browser.mouseX | 0, Browser.mouseY | 0);
      });
    },

    listen: function() {
      if (WebWindow.listening) return;
      WebWindow.listening = true;
      window.addEventListener('keydown', WebWindow.onKeyDown, true);
      document.addEventListener('fullscreenchange', WebWindow.onFullScreenChange, true);
    },

    lockEscape: function() {
      if (navigator.keyboard && navigator.keyboard.lock) {
        navigator.keyboard.lock(['Escape']).catch(function() {});
      }
    },

    unlockEscape: function() {
      if (navigator.keyboard && navigator.keyboard.unlock) navigator.keyboard.unlock();
    },

    isFullScreen: function() {
      return document.fullscreenElement === WebWindow.canvas() ||
             (WebWindow.transition !== null && WebWindow.entering);
    },

    // Brings the page to the state last asked for, one request at a time:
    // a request made while another is in flight is carried out once that
    // one has settled.
    reconcile: function() {
      if (WebWindow.transition) return;
      var canvas = WebWindow.canvas();
      var full = document.fullscreenElement === canvas;
      if (WebWindow.fullScreenWanted && !full) {
        if (!canvas.requestFullscreen) {
          WebWindow.fullScreenWanted = false;
          return;
        }
        // The size to come back to is the one asked for before: once full
        // screen, a resize listener may have resized the canvas already.
        if (!WebWindow.windowedSize) WebWindow.windowedSize = [canvas.width, canvas.height];
        WebWindow.lockEscape();
        WebWindow.entering = true;
        WebWindow.transition = canvas.requestFullscreen({navigationUI: 'hide'}).catch(function() {
          // Refused (no key press to allow it): stay as we are.
          WebWindow.fullScreenWanted = false;
          WebWindow.unlockEscape();
        });
      } else if (!WebWindow.fullScreenWanted && full) {
        WebWindow.entering = false;
        WebWindow.transition = document.exitFullscreen().catch(function() {});
      } else {
        return;
      }
      WebWindow.transition.then(function() {
        WebWindow.transition = null;
        WebWindow.entering = false;
        WebWindow.reconcile();
      });
    },

    // The canvas takes the size it is shown at: the whole screen while full
    // screen, what it had before once left. The program hears of a change
    // of size through its reshape handler, as from freeglut.
    onFullScreenChange: function() {
      var canvas = WebWindow.canvas();
      var width, height;
      if (document.fullscreenElement === canvas) {
        width = canvas.clientWidth;
        height = canvas.clientHeight;
      } else {
        WebWindow.unlockEscape();
        if (!WebWindow.windowedSize) return;
        width = WebWindow.windowedSize[0];
        height = WebWindow.windowedSize[1];
        WebWindow.windowedSize = null;
      }
      if (WebWindow.ended || (canvas.width == width && canvas.height == height)) return;
      Browser.setCanvasSize(width, height, true);
      if (GLUT.reshapeFunc) {
        callUserCallback(function() { {{{ makeDynCall('vii', 'GLUT.reshapeFunc') }}}(width, height); });
      }
    },
  },

  glutIdleFunc__deps: ['$WebWindow'],
  glutIdleFunc: function(func) {
    GLUT.idleFunc = func;
    if (func) WebWindow.requestFrame();
  },

  // Emscripten's GLUT asks for a redisplay itself (in glutMainLoop and on
  // every change of size): it is carried out by the next animation frame.
  glutPostRedisplay__deps: ['$WebWindow'],
  glutPostRedisplay: function() {
    WebWindow.redisplay = true;
    WebWindow.requestFrame();
  },

  glutKeyboardFunc__deps: ['$WebWindow'],
  glutKeyboardFunc: function(func) {
    WebWindow.keyboardFunc = func;
    WebWindow.listen();
  },

  glutSpecialFunc__deps: ['$WebWindow'],
  glutSpecialFunc: function(func) {
    WebWindow.specialFunc = func;
    WebWindow.listen();
  },

  glutFullScreen__deps: ['$WebWindow'],
  glutFullScreen: function() {
    WebWindow.listen();
    WebWindow.fullScreenWanted = true;
    WebWindow.reconcile();
  },

  glutLeaveFullScreen__deps: ['$WebWindow'],
  glutLeaveFullScreen: function() {
    WebWindow.fullScreenWanted = false;
    WebWindow.reconcile();
  },

  zerthavelWebIsFullScreen__deps: ['$WebWindow'],
  zerthavelWebIsFullScreen: function() { return WebWindow.isFullScreen() ? 1 : 0; },

  zerthavelWebSetTitle: function(title) {
    var bytes = [];
    for (var i = 0; ; i++) {
      var byte = {{{ makeGetValue('title', 'i', 'i8') }}} & 0xff;
      if (!byte) break;
      bytes.push(byte);
    }
    document.title = new TextDecoder().decode(new Uint8Array(bytes));
  },

  zerthavelWebEnd__deps: ['$WebWindow'],
  zerthavelWebEnd: function(status) {
    WebWindow.ended = true;
    WebWindow.fullScreenWanted = false;
    window.removeEventListener('keydown', WebWindow.onKeyDown, true);
    WebWindow.unlockEscape();
    if (document.fullscreenElement) document.exitFullscreen().catch(function() {});
  },
};

if (typeof addToLibrary == 'function') {
  addToLibrary(LibraryZerthavelGLUT);
} else {
  mergeInto(LibraryManager.library, LibraryZerthavelGLUT);
}
