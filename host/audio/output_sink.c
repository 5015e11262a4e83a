/* The audio output WebKit's web process plays the metronome through.
 *
 * WebKitGTK plays Web Audio into an `autoaudiosink`, which picks the
 * highest-ranked audio sink; this plugin ranks one element above the pulse
 * sink, and that element is a bin holding the pulse sink itself (so
 * PulseAudio and PipeWire's pulse server both work as before), set up for a
 * metronome rather than for film sound:
 *
 *  - no skew slaving: WebKit's pipeline runs on the system clock, and the
 *    pulse sink's default answer to the sound card's clock drifting from it
 *    is to jump its playout position by the whole drift once it passes
 *    20 ms. Every jump moved all later clicks off the beat grid (steps of
 *    10–40 ms in recordings). Web Audio's samples are already timed by the
 *    audio clock (the page counts samples), so they are played as one
 *    continuous stream and the drift is left alone.
 *  - the same buffer WebKit asks of the pulse sink (100 ms): the page's
 *    beat lights are shifted by the latency measured with it.
 *
 * It forwards the two settings WebKit gives a pulse sink (stream-properties
 * with the media role, client-name) and fails to start when the pulse sink
 * cannot, so `autoaudiosink` falls back to the next sink as it would have.
 * The host puts the bundle's plugin folder on GST_PLUGIN_PATH.
 */
#include <gst/gst.h>

#define QX_BUFFER_TIME_US G_GINT64_CONSTANT(100000)
#define QX_LATENCY_TIME_US G_GINT64_CONSTANT(10000)

#define QX_TYPE_OUTPUT_SINK (qx_output_sink_get_type())
G_DECLARE_FINAL_TYPE(QxOutputSink, qx_output_sink, QX, OUTPUT_SINK, GstBin)

struct _QxOutputSink {
    GstBin parent;
    GstElement* pulse; /* owned by the bin; NULL when the pulse sink is missing */
};

G_DEFINE_TYPE(QxOutputSink, qx_output_sink, GST_TYPE_BIN)

enum { PROP_0, PROP_STREAM_PROPERTIES, PROP_CLIENT_NAME };

static GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

static void qx_output_sink_init(QxOutputSink* self) {
    self->pulse = gst_element_factory_make("pulsesink", "pulse");
    if (self->pulse == NULL) return;
    g_object_set(self->pulse, "buffer-time", QX_BUFFER_TIME_US, "latency-time", QX_LATENCY_TIME_US, NULL);
    gst_util_set_object_arg(G_OBJECT(self->pulse), "slave-method", "none");
    gst_bin_add(GST_BIN(self), self->pulse);
    GstPad* target = gst_element_get_static_pad(self->pulse, "sink");
    GstPad* ghost = gst_ghost_pad_new_from_template("sink", target, gst_static_pad_template_get(&sink_template));
    gst_object_unref(target);
    gst_element_add_pad(GST_ELEMENT(self), ghost);
}

static GstStateChangeReturn qx_output_sink_change_state(GstElement* element, GstStateChange transition) {
    QxOutputSink* self = QX_OUTPUT_SINK(element);
    if (transition == GST_STATE_CHANGE_NULL_TO_READY && self->pulse == NULL) {
        GST_ELEMENT_ERROR(element, CORE, MISSING_PLUGIN, ("The PulseAudio sink (pulsesink) is not installed."), (NULL));
        return GST_STATE_CHANGE_FAILURE;
    }
    return GST_ELEMENT_CLASS(qx_output_sink_parent_class)->change_state(element, transition);
}

static void qx_output_sink_set_property(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    QxOutputSink* self = QX_OUTPUT_SINK(object);
    switch (id) {
    case PROP_STREAM_PROPERTIES:
    case PROP_CLIENT_NAME:
        if (self->pulse != NULL) g_object_set_property(G_OBJECT(self->pulse), pspec->name, value);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

static void qx_output_sink_get_property(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    QxOutputSink* self = QX_OUTPUT_SINK(object);
    switch (id) {
    case PROP_STREAM_PROPERTIES:
    case PROP_CLIENT_NAME:
        if (self->pulse != NULL) g_object_get_property(G_OBJECT(self->pulse), pspec->name, value);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

static void qx_output_sink_class_init(QxOutputSinkClass* klass) {
    GObjectClass* object_class = G_OBJECT_CLASS(klass);
    GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
    object_class->set_property = qx_output_sink_set_property;
    object_class->get_property = qx_output_sink_get_property;
    g_object_class_install_property(object_class, PROP_STREAM_PROPERTIES,
        g_param_spec_boxed("stream-properties", "Stream properties", "Passed to the pulse sink",
                           GST_TYPE_STRUCTURE, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
    g_object_class_install_property(object_class, PROP_CLIENT_NAME,
        g_param_spec_string("client-name", "Client name", "Passed to the pulse sink", NULL,
                            G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));
    element_class->change_state = qx_output_sink_change_state;
    gst_element_class_add_static_pad_template(element_class, &sink_template);
    gst_element_class_set_static_metadata(element_class, "Quavrix audio output", "Sink/Audio",
        "The pulse sink, playing one continuous stream without skew jumps", "Quavrix");
}

static gboolean plugin_init(GstPlugin* plugin) {
    return gst_element_register(plugin, "quavrixoutputsink", GST_RANK_PRIMARY + 20, QX_TYPE_OUTPUT_SINK);
}

#define PACKAGE "quavrix"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, quavrixoutput, "Quavrix audio output",
                  plugin_init, "1.0", "Proprietary", "quavrix", "Quavrix")
