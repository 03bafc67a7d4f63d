// Bound calls answer an Error object for a failure instead of throwing it
// from C++ (see marshal.h); it is thrown here, once the C++ side
// has returned and cleaned up. Runs after the bindings are registered.
addOnInit(function () {
  // Every bound class and free function that may answer an Error.
  var classes = ['Engine', 'SlideDeck', 'SheetBook'];
  var functions = [
    'pdf_locked', 'pdf_unlock', 'pdf_protect', 'pdf_add_note', 'pdf_edit_note',
    'pdf_remove_note', 'pdf_rotate', 'pdf_replace_text', 'pdf_info',
  ];

  function throwing(call) {
    return function () {
      var result = call.apply(this, arguments);
      if (result instanceof Error) throw result;
      return result;
    };
  }
  classes.forEach(function (className) {
    if (!Module[className]) return;  // an engine left out of this build
    var proto = Module[className].prototype;
    Object.getOwnPropertyNames(proto).forEach(function (name) {
      var call = proto[name];
      if (name !== 'constructor' && typeof call === 'function') proto[name] = throwing(call);
    });
  });
  functions.forEach(function (name) {
    Module[name] = throwing(Module[name]);
  });
});
