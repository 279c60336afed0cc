// The library's exported entry points are defined here as the conversion layer grows; everything
// else in the library is hidden.
