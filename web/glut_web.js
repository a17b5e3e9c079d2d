// What the program asks of freeglut that Emscripten's GLUT does not do, or
// does otherwise, layered over it (linked with --js-library):
// - frames paced by the display: one call of the display or idle handler
//   in every animation frame (requestAnimationFrame), so every frame drawn
//   is shown, and a hidden page, which gets no animation frames, draws
//   nothing. Emscripten's GLUT runs the idle handler on a 4 ms timer, and
//   most of those frames would never be shown.
// - character keys with Ctrl, Alt or Meta held are delivered, as freeglut
//   delivers them; Emscripten's GLUT drops them.
// - the browser's keys stay the browser's: of the keys the program hears,
//   the page keeps from the browser only those the program acts on (Esc,
//   with any modifiers; Up and Down) and those that would scroll the page
//   (Space, the other arrows, Page Up and Down, Home, End), these without
//   Ctrl, Alt or Meta.
// - full screen on the canvas itself, with glutLeaveFullScreen and
//   glutGet(GLUT_FULL_SCREEN); while full screen, Esc is locked to the page
//   (Keyboard Lock API) where the browser offers it, so that it reaches the
//   program instead of only leaving full screen. A refused request is said
//   in the page.
// - the window's size in pixels: the canvas is shown at the size the program
//   asked for (700 x 500 CSS pixels) or at the screen's while full screen,
//   and its drawing buffer has as many pixels as the display shows there,
//   its CSS size times devicePixelRatio, measured again whenever the size or
//   the ratio changes (full screen, resize, zoom, another screen, a phone
//   turned). The reshape handler gets the buffer's size, as freeglut reports
//   pixels. Where the page's viewport cannot hold that size with the status
//   line under it (a phone), the canvas takes the largest size of the same
//   proportions that it can hold, as a window manager shrinks a window that
//   does not fit the screen, so that the page never scrolls.
// - touch: where the primary pointer is coarse (a phone, a tablet), a tap on
//   the canvas is the Up key, or the Down key in full screen, since there
//   are no arrow keys; keys keep their meaning wherever there are keys, and
//   a mouse's clicks change nothing, as in freeglut's window.
// - a lost WebGL context is waited out: no frames while lost, the page says
//   so, and once the browser restores it the GL layer makes its state again
//   and frames go on from the angle they stopped at.
// - the end of the program (exit, through web/glut_web.cpp): no more frames,
//   full screen left, the canvas back at its windowed size, keys no longer
//   listened to.
// The page's status line (web/shell.html: Module.zerthavelSay and
// Module.zerthavelFail) carries what the page has to tell. Window creation,
// timers and the reshape handler's registration stay Emscripten's; its
// glutInit's listeners are left out.

var LibraryZerthavelGLUT = {
  $WebWindow__deps: ['$GLUT', '$Browser', '$callUserCallback', '$FixedFunction'],
  $WebWindow: {
    frameRequested: false,
    redisplay: true, // the first frame comes from the display handler
    ended: false,
    lost: false, // the WebGL context, until the browser restores it
    keyboardFunc: 0,
    specialFunc: 0,
    listening: false,
    fullScreenWanted: false,
    transition: null, // a full-screen request or exit still in flight
    entering: false,
    windowedSize: null, // CSS pixels: the size the program asked for

    canvas: function() { return Module['canvas']; },

    say: function(kind, sentence) {
      if (Module['zerthavelSay']) Module['zerthavelSay'](kind, sentence);
    },

    fail: function(kind, sentence) {
      if (Module['zerthavelFail']) Module['zerthavelFail'](kind, sentence);
    },

    stopped: function() {
      return WebWindow.ended || WebWindow.lost || !!Module['zerthavelFailed'];
    },

    requestFrame: function() {
      if (WebWindow.frameRequested || WebWindow.stopped()) return;
      WebWindow.frameRequested = true;
      requestAnimationFrame(WebWindow.frame);
    },

    // One frame per animation frame: the display handler when a redisplay
    // is due, else the idle handler. The idle handler asks for the next.
    frame: function() {
      WebWindow.frameRequested = false;
      if (WebWindow.stopped()) return;
      // Firefox still runs a few animation frames of a page it has just
      // hidden (after its visibilitychange): none of them is shown, so none
      // is drawn; the frame is asked for again, for when the page is shown.
      if (document.hidden) {
        WebWindow.requestFrame();
        return;
      }
      var handler = WebWindow.redisplay && GLUT.displayFunc ? GLUT.displayFunc : GLUT.idleFunc;
      WebWindow.redisplay = false;
      if (GLUT.idleFunc) WebWindow.requestFrame();
      if (handler) {
        callUserCallback(function() { {{{ makeDynCall('v', 'handler') }}}(); });
      }
    },

    failNoWebGL: function() {
      WebWindow.fail('webgl', 'Zerthavel needs WebGL, which this browser does not offer ' +
                     'or has turned off: turn on WebGL (hardware acceleration) in its ' +
                     'settings, or open the page in another browser.');
    },

    // Before glutCreateWindow: WebKit with WebGL turned off has no
    // WebGLRenderingContext at all, and Emscripten's context creation names
    // it (a Safari workaround), so it would stop on a ReferenceError there.
    // Returns 0, having said so in the page, if there is no WebGL.
    hasWebGL: function() {
      if (typeof WebGLRenderingContext !== 'undefined') return 1;
      WebWindow.failNoWebGL();
      return 0;
    },

    // After glutCreateWindow: the canvas is shown at the size the program
    // asked for, in CSS pixels, and watched for what changes its pixels.
    // Returns 0, having said so in the page, if there is no WebGL.
    windowCreated: function() {
      var canvas = WebWindow.canvas();
      if (!Module.ctx) {
        WebWindow.failNoWebGL();
        return 0;
      }
      WebWindow.setWindowedSize(canvas.width, canvas.height);
      window.addEventListener('resize', WebWindow.fit);
      // A sentence of several lines in the status line leaves less room.
      var status = document.getElementById('status');
      if (status && window.ResizeObserver) new ResizeObserver(WebWindow.fit).observe(status);
      canvas.addEventListener('click', WebWindow.onTap);
      WebWindow.watchPixelRatio();
      canvas.addEventListener('webglcontextlost', WebWindow.onContextLost);
      canvas.addEventListener('webglcontextrestored', WebWindow.onContextRestored);
      WebWindow.fit();
      return 1;
    },

    setWindowedSize: function(width, height) {
      WebWindow.windowedSize = [width, height];
      WebWindow.showWindowed();
    },

    // The size the canvas is shown at out of full screen, in CSS pixels:
    // the size the program asked for, or, where the viewport cannot hold it
    // with the status line under it, the largest of the same proportions
    // that it can, in whole CSS pixels. The viewport is the root element's
    // client box, which a phone's browser does not widen for content
    // wider than the screen, as it does innerWidth.
    windowedShownSize: function() {
      var width = WebWindow.windowedSize[0], height = WebWindow.windowedSize[1];
      var root = document.documentElement;
      var status = document.getElementById('status');
      var below = 0;
      if (status) {
        var style = getComputedStyle(status);
        below = status.offsetHeight + (parseFloat(style.marginTop) || 0) +
                (parseFloat(style.marginBottom) || 0);
      }
      var roomWidth = root.clientWidth, roomHeight = Math.floor(root.clientHeight - below);
      if (width <= roomWidth && height <= roomHeight) return [width, height];
      // The side that binds takes the room whole; the other is worked out
      // from it, multiplied before it is divided so that it is exact
      // wherever it comes out whole.
      if (roomWidth * height <= roomHeight * width) {
        return [Math.max(1, roomWidth), Math.max(1, Math.floor(height * roomWidth / width))];
      }
      return [Math.max(1, Math.floor(width * roomHeight / height)), Math.max(1, roomHeight)];
    },

    showWindowed: function() {
      var canvas = WebWindow.canvas();
      var size = WebWindow.windowedShownSize();
      canvas.style.width = size[0] + 'px';
      canvas.style.height = size[1] + 'px';
      return size;
    },

    // A media query that matches the ratio of now stops matching when it
    // changes (zoom, another screen): then the buffer is measured again and
    // the query made anew for the new ratio.
    watchPixelRatio: function() {
      if (!window.matchMedia) return;
      var query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
      var changed = function() {
        query.removeListener(changed);
        WebWindow.watchPixelRatio();
        WebWindow.fit();
      };
      query.addListener(changed);
    },

    // The drawing buffer takes as many pixels as the canvas covers on the
    // display: its CSS size (the screen's while full screen, else the
    // window's) times devicePixelRatio. The program hears of a change of
    // size through its reshape handler, as from freeglut. Once the program
    // has ended the buffer keeps its last frame.
    fit: function() {
      var canvas = WebWindow.canvas();
      if (WebWindow.ended || !WebWindow.windowedSize) return;
      var cssWidth, cssHeight;
      if (document.fullscreenElement === canvas) {
        var box = canvas.getBoundingClientRect();
        cssWidth = box.width;
        cssHeight = box.height;
      } else {
        var shown = WebWindow.showWindowed();
        cssWidth = shown[0];
        cssHeight = shown[1];
      }
      var ratio = window.devicePixelRatio || 1;
      var width = Math.max(1, Math.round(cssWidth * ratio));
      var height = Math.max(1, Math.round(cssHeight * ratio));
      if (canvas.width == width && canvas.height == height) return;
      canvas.width = width;
      canvas.height = height;
      WebWindow.reshape();
    },

    reshape: function() {
      var canvas = WebWindow.canvas();
      var width = canvas.width, height = canvas.height;
      // While the context is lost the program still hears of sizes: the GL
      // layer keeps the viewport for the restored context.
      if (GLUT.reshapeFunc && !WebWindow.ended && !Module['zerthavelFailed']) {
        callUserCallback(function() { {{{ makeDynCall('vii', 'GLUT.reshapeFunc') }}}(width, height); });
      }
    },

    // A tap is a click from a coarse primary pointer: the browser sends it
    // once the finger is lifted, still as the user's gesture that full
    // screen needs. It asks for what the Up key asks for, or in full screen
    // (or on the way there) what the Down key asks for.
    onTap: function(event) {
      if (WebWindow.ended || !WebWindow.specialFunc || !WebWindow.coarsePointer()) return;
      event.preventDefault();
      var key = WebWindow.isFullScreen() ? 103 /* GLUT_KEY_DOWN */ : 101 /* GLUT_KEY_UP */;
      var box = WebWindow.canvas().getBoundingClientRect();
      var x = Math.round(event.clientX - box.left), y = Math.round(event.clientY - box.top);
      callUserCallback(function() {
        {{{ makeDynCall('viii', 'WebWindow.specialFunc') }}}(key, x, y);
      });
    },

    coarsePointer: function() {
      return !!(window.matchMedia && window.matchMedia('(pointer: coarse)').matches);
    },

    // The browser restores a lost context only if the page asks it to, by
    // preventing the loss's default.
    onContextLost: function(event) {
      event.preventDefault();
      WebWindow.lost = true;
      WebWindow.say('context-lost', 'The graphics (WebGL) context was lost, the GPU reset or ' +
                    'its memory reclaimed: Zerthavel goes on when the browser restores it.');
    },

    onContextRestored: function() {
      WebWindow.lost = false;
      FixedFunction.contextRestored();
      WebWindow.say('', '');
      WebWindow.redisplay = true;
      WebWindow.requestFrame();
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
      if (event.ctrlKey && /[a-zA-Z@[\\\]^_]/.test(event.key)) code &= 0x1f;
      return code;
    },

    // The keys the page keeps from the browser: Esc, which ends the program
    // with any modifiers; and, without Ctrl, Alt or Meta, Up and Down, which
    // the program acts on, and the keys that would scroll the page under it.
    // Everything else (F1-F12, Tab, Backspace, Enter, every shortcut) keeps
    // its meaning in the browser; the program hears it all the same.
    takenKeys: ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', ' ', 'Spacebar',
                'PageUp', 'PageDown', 'Home', 'End'],

    takesKey: function(event) {
      if (event.key == 'Escape' || event.key == 'Esc') return true;
      if (event.ctrlKey || event.altKey || event.metaKey) return false;
      return WebWindow.takenKeys.indexOf(event.key) >= 0;
    },

    onKeyDown: function(event) {
      if (WebWindow.ended || event.isComposing) return;
      if (WebWindow.takesKey(event)) event.preventDefault();
      var key = WebWindow.specialKey(event);
      var handler = WebWindow.specialFunc;
      if (key === null) {
        key = WebWindow.characterKey(event);
        handler = WebWindow.keyboardFunc;
      }
      if (key === null || !handler) return;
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

    refusedFullScreen: function(reason) {
      WebWindow.say('full-screen-refused', 'The browser refused full screen' +
                    (reason ? ' (' + reason + ')' : '') + '; a page inside a frame needs ' +
                    'allow="fullscreen": open the page on its own to go full screen.');
    },

    // An iPhone's Safari has full screen for video alone: no element of a
    // page has requestFullscreen there.
    noFullScreen: function() {
      WebWindow.say('full-screen-refused', 'This browser has no full screen for a page ' +
                    '(an iPhone\'s Safari keeps it for video): Zerthavel goes on at this size.');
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
          WebWindow.noFullScreen();
          return;
        }
        WebWindow.lockEscape();
        WebWindow.entering = true;
        WebWindow.transition = canvas.requestFullscreen({navigationUI: 'hide'}).catch(function(error) {
          WebWindow.fullScreenWanted = false;
          WebWindow.unlockEscape();
          if (!WebWindow.ended) WebWindow.refusedFullScreen(error && error.message);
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
    // screen, the window's once left (the shell's style and the canvas's own
    // width and height in CSS pixels see to its place on the page).
    onFullScreenChange: function() {
      if (document.fullscreenElement !== WebWindow.canvas()) {
        WebWindow.unlockEscape();
      } else if (!WebWindow.ended) {
        WebWindow.say('', '');
      }
      WebWindow.fit();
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

  // freeglut's glutExit, which Emscripten's GLUT lacks. The page's toolkit
  // ends with the program (exit, through web/glut_web.cpp), and the canvas
  // and its WebGL context are the browser's, outliving the program, so
  // there is nothing to tear down before that.
  glutExit: function() {},

  // The toolkit's start, without the listeners Emscripten's glutInit adds:
  // this file listens for keys and sizes itself, and Emscripten's handler of
  // the window's resize (Emscripten 6) sets the buffer to the canvas's CSS
  // size and drops the CSS size given here, so that the canvas would show
  // at the buffer's size (the screen's, after full screen) once the program
  // has ended. The program uses no mouse.
  glutInit__deps: ['$GLUT'],
  glutInit: function(argcp, argv) {
    GLUT.initTime = Date.now();
  },

  // Emscripten's main loop reports the canvas's size through
  // glutReshapeWindow, which would also size the canvas in CSS pixels:
  // here the first size report is the drawing buffer's, as every later one.
  glutMainLoop__deps: ['$WebWindow', 'glutPostRedisplay'],
  glutMainLoop: function() {
    WebWindow.fit();
    WebWindow.reshape();
    _glutPostRedisplay();
    throw 'unwind';
  },

  // The window's size, as glutInitWindowSize gave it, in CSS pixels; the
  // drawing buffer follows (Emscripten's would size the buffer alone, and
  // leave the canvas shown at the buffer's size).
  glutReshapeWindow__deps: ['$WebWindow', 'glutPostRedisplay'],
  glutReshapeWindow: function(width, height) {
    WebWindow.setWindowedSize(width, height);
    WebWindow.fit();
    _glutPostRedisplay();
  },

  zerthavelWebHasWebGL__deps: ['$WebWindow'],
  zerthavelWebHasWebGL: function() { return WebWindow.hasWebGL(); },

  zerthavelWebWindowCreated__deps: ['$WebWindow'],
  zerthavelWebWindowCreated: function() { return WebWindow.windowCreated(); },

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
