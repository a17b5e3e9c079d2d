// The OpenGL 1.1 and GLU calls that the program makes, over WebGL 1: the
// model-view and projection matrix stacks, gluPerspective and gluLookAt,
// immediate-mode quads with a current colour and normal, and OpenGL 1.1's
// lighting equation evaluated per vertex (light-model ambient, positional
// lights, colour material, specular reflectance and shininess). Vertices
// are transformed and lit here, as the fixed-function pipeline does before
// rasterisation; WebGL only rasterises the finished triangles, with the
// colours interpolated across them (smooth shading).
//
// Linked with --js-library; it takes the place of Emscripten's own
// definitions of the few WebGL-backed calls it extends (glEnable,
// glDisable, glClearColor, glViewport), and passes everything else it does
// not know to WebGL. Of the state it passes on, it keeps what the program
// sets (the clear colour, the viewport, the capabilities), so that a lost
// context, once restored, gets it back with a new shader program and buffer
// (contextRestored, called by web/glut_web.js). A shader that does not
// compile or link is said in the page (Module.zerthavelFail,
// web/shell.html).

var LibraryZerthavelGL = {
  $FixedFunction__deps: ['$GL'],
  $FixedFunction: {
    MODELVIEW: 0x1700,
    PROJECTION: 0x1701,
    matrixMode: 0x1700,
    stacks: null, // matrix mode -> array of Float32Array(16), column-major
    lighting: false,
    colorMaterial: false,
    colorMaterialFace: 0x0408, // GL_FRONT_AND_BACK, OpenGL's initial value
    colorMaterialMode: 0x1602, // GL_AMBIENT_AND_DIFFUSE
    smooth: true,
    lightModelAmbient: [0.2, 0.2, 0.2, 1],
    lights: null,
    material: null,
    color: [1, 1, 1, 1],
    normal: [0, 0, 1],
    primitive: -1, // the mode of glBegin, -1 outside glBegin/glEnd
    vertices: [], // clip coordinates and colour, eight floats a vertex
    program: null,
    buffer: null,
    clearColor: null, // glClearColor's four values, once given
    viewport: null,   // glViewport's four values, once given
    capabilities: {}, // WebGL capability -> on, for those enabled or disabled

    init: function() {
      if (FixedFunction.stacks) return;
      FixedFunction.stacks = {};
      FixedFunction.stacks[FixedFunction.MODELVIEW] = [FixedFunction.identity()];
      FixedFunction.stacks[FixedFunction.PROJECTION] = [FixedFunction.identity()];
      FixedFunction.lights = [];
      for (var i = 0; i < 8; i++) {
        // OpenGL's initial light: white diffuse and specular for light 0
        // only, directional along -z.
        var white = i == 0 ? 1 : 0;
        FixedFunction.lights.push({
          enabled: false,
          ambient: [0, 0, 0, 1],
          diffuse: [white, white, white, 1],
          specular: [white, white, white, 1],
          position: [0, 0, 1, 0],
        });
      }
      FixedFunction.material = {
        ambient: [0.2, 0.2, 0.2, 1],
        diffuse: [0.8, 0.8, 0.8, 1],
        specular: [0, 0, 0, 1],
        emission: [0, 0, 0, 1],
        shininess: 0,
      };
    },

    identity: function() {
      var m = new Float32Array(16);
      m[0] = m[5] = m[10] = m[15] = 1;
      return m;
    },

    current: function() {
      FixedFunction.init();
      var stack = FixedFunction.stacks[FixedFunction.matrixMode];
      return stack[stack.length - 1];
    },

    // The current matrix becomes current * m (m column-major), as
    // glMultMatrix does; the product is kept in single precision, like the
    // matrices of an OpenGL implementation.
    multiply: function(m) {
      var c = FixedFunction.current();
      var r = new Float64Array(16);
      for (var col = 0; col < 4; col++) {
        for (var row = 0; row < 4; row++) {
          var sum = 0;
          for (var k = 0; k < 4; k++) sum += c[k * 4 + row] * m[col * 4 + k];
          r[col * 4 + row] = sum;
        }
      }
      c.set(r);
    },

    transform: function(m, v) {
      return [
        m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12] * v[3],
        m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13] * v[3],
        m[2] * v[0] + m[6] * v[1] + m[10] * v[2] + m[14] * v[3],
        m[3] * v[0] + m[7] * v[1] + m[11] * v[2] + m[15] * v[3],
      ];
    },

    // A normal goes to eye coordinates by the inverse transpose of the
    // model-view matrix's upper-left 3 x 3; it is not renormalised
    // (GL_NORMALIZE stays off).
    transformNormal: function(m, n) {
      var a = m[0], b = m[4], c = m[8];
      var d = m[1], e = m[5], f = m[9];
      var g = m[2], h = m[6], i = m[10];
      var A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
      var D = -(b * i - c * h), E = a * i - c * g, F = -(a * h - b * g);
      var G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
      var det = a * A + b * B + c * C;
      // Rows of the inverse transpose are the cofactor rows over det.
      return [
        (A * n[0] + B * n[1] + C * n[2]) / det,
        (D * n[0] + E * n[1] + F * n[2]) / det,
        (G * n[0] + H * n[1] + I * n[2]) / det,
      ];
    },

    readFloats: function(pointer, count) {
      var values = [];
      for (var i = 0; i < count; i++) values.push({{{ makeGetValue('pointer', 'i * 4', 'float') }}});
      return values;
    },

    // Colour material: the current colour becomes the front material's
    // chosen reflectances.
    trackColor: function() {
      if (!FixedFunction.colorMaterial) return;
      if (FixedFunction.colorMaterialFace == 0x0405 /* GL_BACK */) return;
      var m = FixedFunction.material;
      var color = FixedFunction.color.slice();
      switch (FixedFunction.colorMaterialMode) {
        case 0x1200 /* GL_AMBIENT */: m.ambient = color; break;
        case 0x1201 /* GL_DIFFUSE */: m.diffuse = color; break;
        case 0x1202 /* GL_SPECULAR */: m.specular = color; break;
        case 0x1600 /* GL_EMISSION */: m.emission = color; break;
        case 0x1602 /* GL_AMBIENT_AND_DIFFUSE */: m.ambient = color; m.diffuse = color.slice(); break;
      }
    },

    // OpenGL 1.1's lighting equation (section 2.13.1) for one vertex in eye
    // coordinates, with a viewer at infinity, one-sided lighting, no
    // attenuation and no spotlights (OpenGL's initial values, which the
    // program keeps):
    //   e + a * a_scene + sum over lights of
    //     a * a_l + max(n.L, 0) d * d_l + [n.L > 0] max(n.h, 0)^s sp * sp_l
    // L the unit vector to the light, h = normalise(L + (0, 0, 1)).
    light: function(eye, n) {
      var m = FixedFunction.material;
      var out = [0, 0, 0];
      for (var c = 0; c < 3; c++) {
        out[c] = m.emission[c] + m.ambient[c] * FixedFunction.lightModelAmbient[c];
      }
      var p = [eye[0] / eye[3], eye[1] / eye[3], eye[2] / eye[3]];
      for (var i = 0; i < FixedFunction.lights.length; i++) {
        var l = FixedFunction.lights[i];
        if (!l.enabled) continue;
        var L;
        if (l.position[3] != 0) {
          L = [l.position[0] / l.position[3] - p[0], l.position[1] / l.position[3] - p[1],
               l.position[2] / l.position[3] - p[2]];
        } else {
          L = [l.position[0], l.position[1], l.position[2]];
        }
        var length = Math.hypot(L[0], L[1], L[2]);
        if (length > 0) L = [L[0] / length, L[1] / length, L[2] / length];
        var diffuse = n[0] * L[0] + n[1] * L[1] + n[2] * L[2];
        var specular = 0;
        if (diffuse > 0) {
          var h = [L[0], L[1], L[2] + 1];
          var hl = Math.hypot(h[0], h[1], h[2]);
          var nh = hl > 0 ? (n[0] * h[0] + n[1] * h[1] + n[2] * h[2]) / hl : 0;
          if (nh > 0) specular = m.shininess == 0 ? 1 : Math.pow(nh, m.shininess);
        }
        diffuse = Math.max(diffuse, 0);
        for (c = 0; c < 3; c++) {
          out[c] += m.ambient[c] * l.ambient[c] + diffuse * m.diffuse[c] * l.diffuse[c] +
                    specular * m.specular[c] * l.specular[c];
        }
      }
      return [Math.min(Math.max(out[0], 0), 1), Math.min(Math.max(out[1], 0), 1),
              Math.min(Math.max(out[2], 0), 1), Math.min(Math.max(m.diffuse[3], 0), 1)];
    },

    // A shader program that does not compile or link is the end: the page
    // says why, and the frame is cut short. A lost context reports every
    // status false, and is no fault of the shaders.
    fail: function(what, log) {
      var sentence = 'This browser\'s WebGL could not ' + what + ' Zerthavel\'s shaders' +
                     (log ? ' (' + log.trim() + ')' : '') +
                     ': update the browser or its graphics driver, or try another browser.';
      if (Module['zerthavelFail']) Module['zerthavelFail']('shader', sentence);
      throw new Error(sentence);
    },

    setUpDrawing: function() {
      if (FixedFunction.program) return;
      var vertexSource =
        'attribute vec4 clipPosition;\n' +
        'attribute vec4 color;\n' +
        'varying vec4 shade;\n' +
        'void main() { gl_Position = clipPosition; shade = color; }\n';
      var fragmentSource =
        'precision mediump float;\n' +
        'varying vec4 shade;\n' +
        'void main() { gl_FragColor = shade; }\n';
      var program = GLctx.createProgram();
      [[GLctx.VERTEX_SHADER, vertexSource], [GLctx.FRAGMENT_SHADER, fragmentSource]].forEach(
        function(stage) {
          var shader = GLctx.createShader(stage[0]);
          GLctx.shaderSource(shader, stage[1]);
          GLctx.compileShader(shader);
          if (!GLctx.getShaderParameter(shader, GLctx.COMPILE_STATUS) && !GLctx.isContextLost()) {
            FixedFunction.fail('compile', GLctx.getShaderInfoLog(shader));
          }
          GLctx.attachShader(program, shader);
        });
      GLctx.bindAttribLocation(program, 0, 'clipPosition');
      GLctx.bindAttribLocation(program, 1, 'color');
      GLctx.linkProgram(program);
      if (!GLctx.getProgramParameter(program, GLctx.LINK_STATUS) && !GLctx.isContextLost()) {
        FixedFunction.fail('link', GLctx.getProgramInfoLog(program));
      }
      FixedFunction.program = program;
      FixedFunction.buffer = GLctx.createBuffer();
    },

    // A restored context starts from WebGL's defaults, with none of the
    // objects made before: the program's state is set again, and the shader
    // program and buffer are made again by the next drawing.
    contextRestored: function() {
      FixedFunction.program = null;
      FixedFunction.buffer = null;
      if (FixedFunction.clearColor) GLctx.clearColor.apply(GLctx, FixedFunction.clearColor);
      if (FixedFunction.viewport) GLctx.viewport.apply(GLctx, FixedFunction.viewport);
      for (var cap in FixedFunction.capabilities) {
        if (FixedFunction.capabilities[cap]) GLctx.enable(+cap); else GLctx.disable(+cap);
      }
    },

    // Quads in triangles as Mesa's draw module cuts them for OpenGL's
    // last-vertex convention: a, b, c, d become (d, a, c) and (a, b, c),
    // split along the diagonal from the first corner to the third.
    triangleOrder: function(count) {
      var order = [];
      for (var q = 0; q + 3 < count; q += 4) {
        order.push(q + 3, q + 0, q + 2, q + 0, q + 1, q + 2);
      }
      return order;
    },

    draw: function(vertices, count) {
      FixedFunction.setUpDrawing();
      var order = FixedFunction.triangleOrder(count);
      var data = new Float32Array(order.length * 8);
      for (var i = 0; i < order.length; i++) {
        var from = order[i] * 8;
        // Flat shading takes every quad's colour from its last corner.
        var colorFrom = FixedFunction.smooth ? from : (order[i] - order[i] % 4 + 3) * 8;
        for (var k = 0; k < 4; k++) data[i * 8 + k] = vertices[from + k];
        for (k = 4; k < 8; k++) data[i * 8 + k] = vertices[colorFrom + k];
      }
      GLctx.useProgram(FixedFunction.program);
      GLctx.bindBuffer(GLctx.ARRAY_BUFFER, FixedFunction.buffer);
      GLctx.bufferData(GLctx.ARRAY_BUFFER, data, GLctx.STREAM_DRAW);
      GLctx.enableVertexAttribArray(0);
      GLctx.enableVertexAttribArray(1);
      GLctx.vertexAttribPointer(0, 4, GLctx.FLOAT, false, 32, 0);
      GLctx.vertexAttribPointer(1, 4, GLctx.FLOAT, false, 32, 16);
      GLctx.drawArrays(GLctx.TRIANGLES, 0, order.length);
    },

    setCapability: function(cap, on) {
      FixedFunction.init();
      if (cap >= 0x4000 && cap < 0x4008) {
        FixedFunction.lights[cap - 0x4000].enabled = on;
        return;
      }
      switch (cap) {
        case 0x0B50 /* GL_LIGHTING */: FixedFunction.lighting = on; return;
        case 0x0B57 /* GL_COLOR_MATERIAL */:
          FixedFunction.colorMaterial = on;
          FixedFunction.trackColor();
          return;
      }
      FixedFunction.capabilities[cap] = on;
      if (on) GLctx.enable(cap); else GLctx.disable(cap);
    },
  },

  glClearColor__deps: ['$FixedFunction'],
  glClearColor: function(red, green, blue, alpha) {
    FixedFunction.clearColor = [red, green, blue, alpha];
    GLctx.clearColor(red, green, blue, alpha);
  },

  glViewport__deps: ['$FixedFunction'],
  glViewport: function(x, y, width, height) {
    FixedFunction.viewport = [x, y, width, height];
    GLctx.viewport(x, y, width, height);
  },

  glEnable__deps: ['$FixedFunction'],
  glEnable: function(cap) { FixedFunction.setCapability(cap, true); },

  glDisable__deps: ['$FixedFunction'],
  glDisable: function(cap) { FixedFunction.setCapability(cap, false); },

  glShadeModel__deps: ['$FixedFunction'],
  glShadeModel: function(mode) { FixedFunction.smooth = mode != 0x1D00 /* GL_FLAT */; },

  glColorMaterial__deps: ['$FixedFunction'],
  glColorMaterial: function(face, mode) {
    FixedFunction.colorMaterialFace = face;
    FixedFunction.colorMaterialMode = mode;
    FixedFunction.trackColor();
  },

  glMatrixMode__deps: ['$FixedFunction'],
  glMatrixMode: function(mode) { FixedFunction.matrixMode = mode; },

  glLoadIdentity__deps: ['$FixedFunction'],
  glLoadIdentity: function() { FixedFunction.current().set(FixedFunction.identity()); },

  glPushMatrix__deps: ['$FixedFunction'],
  glPushMatrix: function() {
    var top = FixedFunction.current();
    FixedFunction.stacks[FixedFunction.matrixMode].push(new Float32Array(top));
  },

  glPopMatrix__deps: ['$FixedFunction'],
  glPopMatrix: function() {
    FixedFunction.init();
    var stack = FixedFunction.stacks[FixedFunction.matrixMode];
    if (stack.length > 1) stack.pop();
  },

  glTranslatef__deps: ['$FixedFunction'],
  glTranslatef: function(x, y, z) {
    var m = FixedFunction.identity();
    m[12] = x; m[13] = y; m[14] = z;
    FixedFunction.multiply(m);
  },

  glRotatef__deps: ['$FixedFunction'],
  glRotatef: function(angle, x, y, z) {
    var length = Math.hypot(x, y, z);
    if (length == 0) return;
    x /= length; y /= length; z /= length;
    var radians = angle * Math.PI / 180;
    var c = Math.cos(radians), s = Math.sin(radians), t = 1 - c;
    var m = FixedFunction.identity();
    m[0] = x * x * t + c;     m[4] = x * y * t - z * s; m[8] = x * z * t + y * s;
    m[1] = y * x * t + z * s; m[5] = y * y * t + c;     m[9] = y * z * t - x * s;
    m[2] = x * z * t - y * s; m[6] = y * z * t + x * s; m[10] = z * z * t + c;
    FixedFunction.multiply(m);
  },

  gluPerspective__deps: ['$FixedFunction'],
  gluPerspective: function(fovy, aspect, zNear, zFar) {
    var radians = fovy / 2 * Math.PI / 180;
    var deltaZ = zFar - zNear;
    var sine = Math.sin(radians);
    if (deltaZ == 0 || sine == 0 || aspect == 0) return;
    var cotangent = Math.cos(radians) / sine;
    var m = new Float64Array(16);
    m[0] = cotangent / aspect;
    m[5] = cotangent;
    m[10] = -(zFar + zNear) / deltaZ;
    m[11] = -1;
    m[14] = -2 * zNear * zFar / deltaZ;
    FixedFunction.multiply(m);
  },

  // The camera: a rotation taking the line of sight to -z and up to +y,
  // then a shift taking the eye to the origin, multiplied onto the current
  // matrix.
  gluLookAt__deps: ['$FixedFunction'],
  gluLookAt: function(eyeX, eyeY, eyeZ, centerX, centerY, centerZ, upX, upY, upZ) {
    function normalise(v) {
      var length = Math.hypot(v[0], v[1], v[2]);
      return length == 0 ? v : [v[0] / length, v[1] / length, v[2] / length];
    }
    function cross(a, b) {
      return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
    }
    var forward = normalise([centerX - eyeX, centerY - eyeY, centerZ - eyeZ]);
    var side = normalise(cross(forward, [upX, upY, upZ]));
    var up = cross(side, forward);
    var m = FixedFunction.identity();
    m[0] = side[0]; m[4] = side[1]; m[8] = side[2];
    m[1] = up[0]; m[5] = up[1]; m[9] = up[2];
    m[2] = -forward[0]; m[6] = -forward[1]; m[10] = -forward[2];
    FixedFunction.multiply(m);
    var shift = FixedFunction.identity();
    shift[12] = -eyeX; shift[13] = -eyeY; shift[14] = -eyeZ;
    FixedFunction.multiply(shift);
  },

  glLightModelfv__deps: ['$FixedFunction'],
  glLightModelfv: function(pname, params) {
    FixedFunction.init();
    if (pname == 0x0B53 /* GL_LIGHT_MODEL_AMBIENT */) {
      FixedFunction.lightModelAmbient = FixedFunction.readFloats(params, 4);
    }
  },

  // A position is stored in eye coordinates: taken under the model-view
  // matrix in force now.
  glLightfv__deps: ['$FixedFunction'],
  glLightfv: function(light, pname, params) {
    FixedFunction.init();
    var l = FixedFunction.lights[light - 0x4000];
    if (!l) return;
    switch (pname) {
      case 0x1200 /* GL_AMBIENT */: l.ambient = FixedFunction.readFloats(params, 4); break;
      case 0x1201 /* GL_DIFFUSE */: l.diffuse = FixedFunction.readFloats(params, 4); break;
      case 0x1202 /* GL_SPECULAR */: l.specular = FixedFunction.readFloats(params, 4); break;
      case 0x1203 /* GL_POSITION */:
        var modelView = FixedFunction.stacks[FixedFunction.MODELVIEW];
        l.position = FixedFunction.transform(modelView[modelView.length - 1],
                                             FixedFunction.readFloats(params, 4));
        break;
    }
  },

  // Only front-face material exists: the program lights one side.
  glMaterialfv__deps: ['$FixedFunction'],
  glMaterialfv: function(face, pname, params) {
    FixedFunction.init();
    if (face == 0x0405 /* GL_BACK */) return;
    var m = FixedFunction.material;
    switch (pname) {
      case 0x1200 /* GL_AMBIENT */: m.ambient = FixedFunction.readFloats(params, 4); break;
      case 0x1201 /* GL_DIFFUSE */: m.diffuse = FixedFunction.readFloats(params, 4); break;
      case 0x1202 /* GL_SPECULAR */: m.specular = FixedFunction.readFloats(params, 4); break;
      case 0x1600 /* GL_EMISSION */: m.emission = FixedFunction.readFloats(params, 4); break;
      case 0x1601 /* GL_SHININESS */: m.shininess = FixedFunction.readFloats(params, 1)[0]; break;
      case 0x1602 /* GL_AMBIENT_AND_DIFFUSE */:
        m.ambient = FixedFunction.readFloats(params, 4);
        m.diffuse = m.ambient.slice();
        break;
    }
  },

  glMateriali__deps: ['$FixedFunction'],
  glMateriali: function(face, pname, value) {
    FixedFunction.init();
    if (face != 0x0405 /* GL_BACK */ && pname == 0x1601 /* GL_SHININESS */) {
      FixedFunction.material.shininess = value;
    }
  },

  glColor3f__deps: ['$FixedFunction'],
  glColor3f: function(r, g, b) {
    FixedFunction.init();
    FixedFunction.color = [r, g, b, 1];
    FixedFunction.trackColor();
  },

  glNormal3f__deps: ['$FixedFunction'],
  glNormal3f: function(x, y, z) { FixedFunction.normal = [x, y, z]; },

  glBegin__deps: ['$FixedFunction'],
  glBegin: function(mode) {
    FixedFunction.init();
    FixedFunction.primitive = mode;
    FixedFunction.vertices = [];
  },

  // Each vertex is transformed and lit as it comes, under the matrices,
  // normal, colour and material of that moment.
  glVertex3f__deps: ['$FixedFunction'],
  glVertex3f: function(x, y, z) {
    if (FixedFunction.primitive < 0) return;
    var stacks = FixedFunction.stacks;
    var modelView = stacks[FixedFunction.MODELVIEW][stacks[FixedFunction.MODELVIEW].length - 1];
    var projection = stacks[FixedFunction.PROJECTION][stacks[FixedFunction.PROJECTION].length - 1];
    var eye = FixedFunction.transform(modelView, [x, y, z, 1]);
    var clip = FixedFunction.transform(projection, eye);
    var color = FixedFunction.lighting
      ? FixedFunction.light(eye, FixedFunction.transformNormal(modelView, FixedFunction.normal))
      : FixedFunction.color.map(function(c) { return Math.min(Math.max(c, 0), 1); });
    FixedFunction.vertices.push(clip[0], clip[1], clip[2], clip[3],
                                color[0], color[1], color[2], color[3]);
  },

  glEnd__deps: ['$FixedFunction'],
  glEnd: function() {
    var count = FixedFunction.vertices.length / 8;
    if (FixedFunction.primitive == 0x0007 /* GL_QUADS */ && count >= 4) {
      FixedFunction.draw(FixedFunction.vertices, count);
    }
    FixedFunction.primitive = -1;
    FixedFunction.vertices = [];
  },
};

if (typeof addToLibrary == 'function') {
  addToLibrary(LibraryZerthavelGL);
} else {
  mergeInto(LibraryManager.library, LibraryZerthavelGL);
}
