#!/usr/bin/perl
# Firefox (Gecko) for the page's cases, through Debian's Firefox::Marionette
# (libfirefox-marionette-perl), as there is no geckodriver in Debian. One
# request per line on stdin, one answer per line on stdout, both JSON:
#   {"op": "go", "url": U}                       -> {"value": null}
#   {"op": "script", "source": S, "args": [...]} -> {"value": what S returned}
#   {"op": "title"} / {"op": "handle"}           -> {"value": "..."}
#   {"op": "new_tab"}                            -> {"value": its handle}
#   {"op": "switch", "handle": H}                -> {"value": null}
#   {"op": "keys", "actions": [["down", K], ["up", K], ...]} (WebDriver key values)
#   {"op": "click", "tag": T}                    -> {"value": null} (the mouse, on the first T)
# A request that fails answers {"error": "..."}. The first line, once Firefox
# runs, is {"ready": true}; end of input quits Firefox.
#   gecko_bridge.pl WIDTH HEIGHT [PREFERENCE=VALUE...]
# (DISPLAY: an X server; WebGL needs one). The preferences go into the fresh
# profile, as user.js would set them (VALUE as there: true, 1, "text").
use strict;
use warnings;
use Firefox::Marionette();
use Firefox::Marionette::Profile();
use JSON::PP();

my ( $width, $height, @preferences ) = @ARGV;
my $json = JSON::PP->new->utf8->canonical->allow_nonref->allow_blessed->convert_blessed;
$| = 1;

my $profile = Firefox::Marionette::Profile->new();
foreach my $preference (@preferences) {
    my ( $name, $value ) = split /=/, $preference, 2;
    $profile->set_value( $name, $value );
}
# Headless Firefox has no WebGL here, and without add-ons it starts in safe
# mode, which has none either.
my $firefox = Firefox::Marionette->new(
    visible => 1,
    addons  => 1,
    width   => $width,
    height  => $height,
    profile => $profile,
);
print $json->encode( { ready => JSON::PP::true } ), "\n";

sub answer {
    my ($request) = @_;
    my $op = $request->{op};
    if ( $op eq 'go' ) {
        $firefox->go( $request->{url} );
        return undef;
    }
    if ( $op eq 'script' ) {
        return $firefox->script( $request->{source}, args => $request->{args} || [] );
    }
    return $firefox->title()         if $op eq 'title';
    # Handles may come as objects: their text is what switching takes.
    return "" . $firefox->window_handle() if $op eq 'handle';
    return "" . $firefox->new_window( type => 'tab' ) if $op eq 'new_tab';
    if ( $op eq 'switch' ) {
        $firefox->switch_to_window( $request->{handle} );
        return undef;
    }
    if ( $op eq 'keys' ) {
        my @actions = map {
            $_->[0] eq 'down' ? $firefox->key_down( $_->[1] ) : $firefox->key_up( $_->[1] )
        } @{ $request->{actions} };
        $firefox->perform(@actions);
        $firefox->release();
        return undef;
    }
    if ( $op eq 'click' ) {
        $firefox->find_tag( $request->{tag} )->click();
        return undef;
    }
    die "no such request: $op\n";
}

while ( my $line = <STDIN> ) {
    my $value = eval { answer( $json->decode($line) ) };
    my $error = $@;
    print $json->encode( $error ? { error => "$error" } : { value => $value } ), "\n";
}
$firefox->quit();
