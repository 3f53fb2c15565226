/* The interface of the window module (WebKitGTK), loaded at run time only
 * when a display is there, so that the program without a window does not map
 * the web engine at all. Plain C types only. */
#ifndef VESTRANO_WINDOW_MODULE_H
#define VESTRANO_WINDOW_MODULE_H

#ifdef __cplusplus
extern "C" {
#endif

struct VestranoWindowFilter {
  const char* name;
  const char* const* extensions;
  int extension_count;
};

struct VestranoDialogRequest {
  const char* title;
  int multiple;
  int directory;
  int save;
  const struct VestranoWindowFilter* filters;
  int filter_count;
  const char* default_path; /* may be null */
};

struct VestranoWindowOptions {
  const char* title;
  int width;
  int height;
  int resizable;
  int decorations;
  const char* start_url;
  const char* origin;
  const char* web_data_dir;
  /* Addresses of other origins go here instead of the window. */
  void (*open_url)(void* context, const char* url);
  void* open_url_context;
};

struct VestranoWindowApi {
  int version; /* 1 */
  /* 1 when a display could be opened and GTK initialised. */
  int (*init)(void);
  /* Runs the GTK loop; with options, shows the window until it is closed. */
  void (*run)(const struct VestranoWindowOptions* options);
  void (*quit)(void);
  void (*present)(const char* url);
  /* 0 asked for (the loop makes the change; the caller does not wait), -1 no window. */
  int (*set_fullscreen)(int on);
  /* 1 chosen (paths handed to add_path), 0 cancelled (also when the loop
   * ends while the dialog is open), -1 no loop running. */
  int (*dialog)(const struct VestranoDialogRequest* request, void (*add_path)(void* context, const char* path),
                void* context);
};

const struct VestranoWindowApi* vestrano_window_api(void);

#ifdef __cplusplus
}
#endif

#endif
